// The process-wide configuration object. Every thread reads it; members are
// `qv::setting`s, so each read and write is safe on its own: numbers, flags
// and time points are atomic, texts, lists and structures sit behind the
// member's own mutex and are read as copies. Loading, saving and resetting
// to defaults are serialised by one lock of the object, taken outside the
// members' locks; the debug log's lock stays the innermost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QVCore/qv_dynamic_structure.h"
#include "core/log_level.h"
#include "core/setting.h"
#include "core/sign_in_seam.h"
#include "core/static_lifetime.h"
#include "core/time_point.h"

// A further account that receives copies of the uploads.
struct mirrored_account {
  std::string url;
  std::string account_key;
  friend bool operator==(const mirrored_account&, const mirrored_account&) = default;
};

class config {
 public:
  // Every member empty, false or 0. The process's object comes from
  // instance(); a separate one (tests) works on the same files.
  config();
  config(const config&) = delete;
  config& operator=(const config&) = delete;

  // Created on first use. The object is registered before anything that may
  // log, so a log call made while it is being set up finds it. It lives
  // until the static objects of every file that includes this header are
  // gone (core/static_lifetime.h); a call after that gets a blank object
  // that never saves.
  static config& instance();

  // What instance() does to the new object: the defaults, the configuration
  // file, and on a first run the base file beside the executable.
  void initialise();

  // Every setting to its default (idle_activities excepted).
  void set_defaults();
  // The built-in browser-support table; sets browser_support_changed.
  void load_default_browser_support();

  // Reads one configuration file into the settings. False when it could not
  // be opened (the settings are saved then, unless an existing
  // configuration file could not be opened) or was damaged (defaults, with
  // the status message). Never ends the process.
  bool load_from_disk(const std::string& path);
  // Applies a document to the settings: members of the wrong kind are
  // skipped, unknown ones ignored. Never saves.
  void load(const DynamicStructure& value);
  // Writes every saved setting to the data folder's quorveld.json through a
  // temporary file; credentials protected. A failure is logged and leaves
  // the old file whole.
  void save();

  // The service's hosts from its configuration (nullopt: not sent). A
  // changed one is used at once but reaches the file only after a request
  // to it was answered (`service_host_answered`); until then the file keeps
  // the host it had, and a transfer that cannot reach the new one puts that
  // host back (`service_host_unreachable`). So a host that goes nowhere
  // never outlives the run.
  void take_service_hosts(const std::optional<std::string>& web, const std::optional<std::string>& api);
  // The request layer's word on `host` (as requests name it, host[:port]).
  void service_host_answered(const std::string& host);
  void service_host_unreachable(const std::string& host);

  // "stable" 0, "beta" 1, "alpha" 2; anything else 0 with a warning.
  static std::int32_t feature_channel_from_string(std::string_view name);
  static std::string feature_channel_to_string(std::int32_t channel);

  // The configuration file in the data folder.
  static std::string file_path();

  // Sign-in state, logging schedule and identity.
  // Whether a caller may sign in again after a sign-in failed.
  enum class sign_in_retry { no, yes };
  // Signed in; an unconfirmed client signs in first (team key, else
  // silently with the stored keys). One sign-in at a time. After a sign-in
  // failed, only a caller passing sign_in_retry::yes (the pulling thread,
  // once a pass) tries again; the others get false without a request.
  bool is_activated(sign_in_retry retry = sign_in_retry::no);
  // Both keys present; never asks the service.
  bool is_authenticated() const;
  // Stores a new account key (a different one resets the channel) and saves.
  void set_account_key(const std::string& key);
  // Stores the keys of a sign-in by link and saves; false, with nothing
  // changed, when the data key has not the data key's form. They count as
  // unconfirmed: the next question may sign in with them at once. Waits for
  // a sign-in in flight, so its answer about the old keys never lands on
  // the new ones.
  bool store_new_keys(const std::string& new_account_key, const std::string& new_data_key);
  void set_idle_activities(std::vector<std::string> activities);
  // The service is_activated signs in with; the service client installs it.
  void set_sign_in_service(std::shared_ptr<const qv::sign_in_service> service);
  bool is_within_logging_schedule() const;
  // The next time after now at which the schedule's day reaches `secs`
  // (seconds of the day: its start or stop); none without such a time.
  std::optional<qv::time_point> next_logging_schedule_time(std::int32_t secs) const;
  std::string logging_schedule_to_string() const;
  bool has_identity_changed();

  // Settings (saved unless said otherwise).
  qv::setting<std::string> ux;
  qv::setting<std::int32_t> feature_channel;
  qv::setting<std::string> account_key;  // protected at rest
  // Protected at rest. It goes into a request header, so only a key of the
  // data key's form is stored (accept_data_key).
  qv::setting<std::string> data_key{&accept_data_key};
  qv::setting<std::string> enterprise_team_key;      // protected at rest; saved only when not empty
  qv::setting<std::int32_t> enterprise_user_mode;    // 0 or 1; saved only with a team key
  qv::setting<std::string> enterprise_feedback_url;  // saved only with a team key
  qv::setting<bool> enterprise_flag_for_uninstall;   // saved only with a team key and when true
  qv::setting<qv::duration> focus_session_default_length;
  qv::setting<qv::duration> scan_interval;
  qv::setting<qv::duration> scan_partial_split_interval;
  qv::setting<bool> partial_scanning_enabled;
  qv::setting<qv::duration> push_interval;
  qv::setting<qv::duration> push_initial_interval;
  qv::setting<qv::duration> pull_interval;
  qv::setting<qv::duration> pull_initial_interval;
  // The service's hosts, without a scheme; an empty api_url means url.
  qv::setting<std::string> url;
  qv::setting<std::string> api_url;
  qv::setting<bool> ssl_enabled;                   // read, never saved
  qv::setting<bool> corporate_network_workaround;  // saved only when true
  qv::setting<bool> auto_start;
  qv::setting<bool> check_updates;
  qv::setting<std::string> proxy_server;
  qv::setting<std::string> proxy_port;
  qv::setting<std::string> proxy_username;
  qv::setting<std::string> proxy_password_hash;  // protected at rest
  qv::setting<bool> proxy_detect_enabled;
  qv::setting<bool> logging_enabled;
  qv::setting<bool> logging_schedule_enabled;
  qv::setting<std::int32_t> logging_scheduled_days;  // bit n: weekday n (0 Sunday)
  // Seconds of the day, 0..86400; the stop is excluded.
  qv::setting<std::int32_t> logging_scheduled_start_hour;
  qv::setting<std::int32_t> logging_scheduled_stop_hour;
  qv::setting<bool> full_urls_enabled;
  qv::setting<bool> window_titles_enabled;
  qv::setting<bool> whitelist_enabled;
  qv::setting<std::int32_t> idle_time_start;         // seconds
  qv::setting<std::int32_t> idle_time_away;          // seconds
  qv::setting<std::int32_t> idle_activity_max_away;  // seconds
  qv::setting<bool> offline_time_enabled;
  qv::setting<log_level> debug_log_level;
  qv::setting<bool> debug_log_send_enabled;
  qv::setting<bool> first_time_running;  // always saved as false
  qv::setting<bool> pausing_allowed;
  qv::setting<bool> quitting_allowed;
  qv::setting<bool> focused_time_allowed;
  qv::setting<bool> goto_dashboard_allowed;
  qv::setting<bool> log_idle_enabled;
  qv::setting<std::int32_t> firefox_level;
  qv::setting<bool> first_grabber_enabled;
  qv::setting<qv::time_point> paused_until;
  qv::setting<qv::time_point> logging_schedule_override_until;
  qv::setting<qv::time_point> last_update_check;
  qv::setting<qv::time_point> last_successful_send;
  qv::setting<bool> backup_log;
  qv::setting<bool> ui_sounds_on;
  qv::setting<bool> assistant_always_on_top;
  qv::setting<bool> focus_end_notify;
  qv::setting<bool> strict_focus;
  qv::setting<std::int32_t> strict_focus_upload;  // -1: nothing to upload
  qv::setting<bool> primary_click_opens_menu;
  qv::setting<std::string> last_version_launched;
  qv::setting<std::vector<std::string>> whitelist;
  qv::setting<std::vector<std::string>> idle_activities;         // read, never saved; kept by set_defaults
  qv::setting<std::vector<mirrored_account>> mirrored_accounts;  // keys protected at rest

  // Never saved.
  qv::setting<bool> browser_support_changed;
  qv::setting<bool> activation_pending;
  qv::setting<bool> activated_this_run;
  qv::setting<std::string> os_username;
  qv::setting<std::string> computer_name;
  // The identity as last compared; emptied by set_defaults and load.
  qv::setting<std::string> last_account_key;
  qv::setting<std::string> last_os_username;
  qv::setting<std::string> last_computer_name;
  qv::setting<std::string> computer_brand;
  qv::setting<std::string> computer_make;
  qv::setting<std::string> computer_model;
  qv::setting<std::string> platform_version;
  qv::setting<std::string> status_message;
  qv::setting<std::int32_t> status_error;  // 1 when status_message reports a problem
  qv::setting<std::string> current_process_name;
  qv::setting<std::string> current_file_version;
  qv::setting<std::string> current_window_title;
  qv::setting<std::string> current_extended_info;
  qv::setting<std::string> url_grabber_outcome;
  qv::setting<std::string> url_source;
  qv::setting<bool> web_notifications_unread;
  qv::setting<qv::time_point> browser_support_pulled_at;
  qv::setting<qv::time_point> app_started_at;
  qv::setting<qv::time_point> daemon_started_at;
  qv::setting<qv::time_point> last_scan_at;
  qv::setting<qv::time_point> last_push_at;
  qv::setting<qv::time_point> last_pull_at;
  qv::setting<bool> idle_exempt_in_front;
  qv::setting<bool> update_check_requested;
  qv::setting<std::vector<std::pair<std::string, std::string>>> grabber_levels;  // (process name, level)
  qv::setting<bool> save_enabled;
  qv::setting<DynamicStructure> browser_support;

 private:
  friend class qv::detail::log_and_config_keeper;
  // Frees the process's object, after the debug log.
  static void end_of_process();

  // Visible ASCII (0x21..0x7E) or empty (signed out). Anything else is
  // refused with a log line that names the setting, never the value.
  static bool accept_data_key(const std::string& key);

  // Loads, saves and resets to defaults never overlap.
  std::recursive_mutex file_mutex_;
  // Sign-ins never overlap; the service they use.
  std::mutex sign_in_mutex_;
  // The last sign-in failed (not a rejected key): only a retrying caller
  // asks the service again. Atomic rather than under sign_in_mutex_:
  // set_defaults clears it holding the file lock, which a sign-in takes
  // after sign_in_mutex_ (to save).
  std::atomic<bool> sign_in_failed_{false};
  qv::setting<std::shared_ptr<const qv::sign_in_service>> sign_in_service_;

  // A host in use that no request has confirmed yet, and the one the file
  // keeps meanwhile.
  struct unconfirmed_host {
    std::string used;
    std::string saved;
  };
  // The text save writes for a host setting whose value is `live`.
  std::string host_to_save(const std::string& live, const std::optional<unconfirmed_host>& unconfirmed);
  std::mutex hosts_mutex_;  // never held while saving or logging
  std::optional<unconfirmed_host> unconfirmed_url_;
  std::optional<unconfirmed_host> unconfirmed_api_url_;
};

// The platform-independent half of the user interface: one process-wide
// object that holds the event and alert queues other threads fill, the
// bookkeeping of what the displays last showed, and the periodic step of the
// interface thread. Everything that needs a window, the tray, the web view,
// sounds or message boxes is a virtual operation, carried out by the Windows
// shell. The order of the virtual operations is fixed: the shell and its
// callers rely on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/time_point.h"
#include "core/ui_event.h"
#include "core/user_global_state.h"
#include "network/api_pull.h"
#include "ui/interface_task.h"
#include "ui/link_sign_in_step.h"
#include "ui/noncopyable.h"
#include "ui/troubleshooting_task.h"

class config;

namespace qv {

class ui : public noncopyable {
 public:
  // What the focus-session display shows on one tick.
  struct session_display {
    bool is_timer = false;
    std::string kind;     // "timer" or "focus_session"
    std::string display;  // "hh:mm:ss", at most 8 characters
    std::int64_t seconds_remaining = 0;
    std::int64_t seconds_since_start = 0;
    double percent_complete = 0.0;  // 0.0 to 1.0
  };

  ui();

  // Makes the shell's object. The shell sits above this layer, so start-up
  // installs its maker (ui/windows/platform_ui.h) before the first instance().
  using shell_maker = std::unique_ptr<ui> (*)();
  static void set_shell_maker(shell_maker make);

  // The process-wide object, created (with the shell's InitInstance) on the
  // first call; with no shell maker installed, that call throws
  // std::logic_error. The first call comes from the main thread before any
  // other thread runs; later calls take no lock.
  static ui* instance();
  // Puts `replacement` in the place of the process-wide object (the previous
  // one is deleted); InitInstance is not called. Empty: the next instance()
  // creates the shell's object again.
  static void set_instance_for_tests(std::unique_ptr<ui> replacement);
  // Start-up's end: deletes the process-wide object now, on the main thread,
  // while the system objects and the log it uses on its way out are all
  // there (the process's statics go in an order of their own).
  static void release_instance();

  // Queues a script for the assistant page; any thread. It runs when the
  // interface thread takes the event.
  static void send_javascript(std::string script);
  // Hands the service's state for a new session to the assistant page.
  static void push_global_state_to_page(QVCore::Network::API::UserGlobalState ugs);
  // Tell the assistant page the setting strict_focus, focus_end_notify; any
  // thread (ui/commands.cpp).
  static void send_strict_focus_setting();
  static void send_focus_end_notify_setting();
  // The page-data script for the current data key, sound setting and
  // dashboard address and the window's dark mode, which the host registers
  // to run on every document (ui/page_data_script.h).
  static std::string key_injection_script(bool dark_mode = false);

  // Any thread. Each queue keeps its 6 newest entries.
  void queue_event(const ui_event& event);
  void queue_alert_message(std::string text);
  // Interface thread only: the oldest event, or UI_EVENT_NONE.
  ui_event pop_event();
  // Interface thread only: shows at most one alert, unless logging is off or
  // paused (the alert is dropped then).
  void display_alerts();
  // Applies a state the service reported, unless the client is paused.
  void handle_ugs_event(QVCore::Network::API::UserGlobalState ugs);
  // The sound file that goes with a message text, or "" while sounds are
  // off; the caller plays it only when not empty.
  std::string play_sound_for_message(std::string message);

  // Steps of the periodic tick that keep the page and the user told whether
  // the client is logging (ui/logging_status.cpp). Interface thread only.
  void update_status_text();
  void display_offline_time();
  void open_assistant_at_scheduled_downtime();
  void send_logging_state_if_needed();
  // What the built-in page may offer (ui/page_state.h), sent when it
  // changes; the bridge clears sent_page_state after each page message, so
  // every command is answered with the state.
  void send_page_state_if_needed();

  // Account actions (ui/account.cpp). Interface thread only.
  // Signs in with the token of a quorvel:// sign-in link: the service's work
  // runs on a worker, the user is asked which account the link signs in to,
  // and the periodic step carries each step on (take_link_sign_in_step);
  // failures are told in a message box. A link while one is under way is
  // dropped.
  void on_activate(std::string token);
  void take_link_sign_in_step();
  bool link_sign_in_under_way() const { return link_sign_in_.busy(); }
  // Uploads what was recorded, then forgets the account and every setting
  // but the service's hosts; refused while Strict Focus locks the session.
  // The upload pass runs on a worker; the tick after it ends forgets the
  // account and shows the built-in page. Not started twice.
  void on_sign_out();
  // From the sign-out's start until the tick that forgets the account.
  bool sign_out_under_way() const;
  // Step of the periodic tick (also before the interface is initialised):
  // once sign-out's pass has ended, the session, the settings and the page
  // of the account go and the built-in page shows.
  void finish_sign_out();
  // Step of the periodic tick: shows the result of a finished check, then
  // asks the service for the released version on a worker: weekly, or at
  // once when forced (the user asked). A later tick shows the answer.
  void check_for_updates(bool forced);
  // The page's "Check for updates": the tray's check, whose answer also
  // goes to the page (QVX.client.updateCheckResult).
  void check_for_updates_for_page();
  // A check runs, or its answer waits for a tick.
  bool update_check_under_way() const;

  // The periodic step of the interface thread; returns 0. Each step is
  // caught on its own: one that throws is logged and the others still run.
  int event_handler();
  // The page has loaded (or the host kept its own panel): the periodic step
  // runs all its steps from now on; a signed-out user is shown the page.
  void mark_initialized();
  // Moves a pause or override that has just run out a day into the past, and
  // ends an override set more than a day ahead.
  void expire_logging_schedule_override();
  // The pause's end: an alert unless the user ended it, and the page told.
  void check_unpause_alert();

  // The focus-session display's steps of the periodic step
  // (ui/focus_display.h). display_focus_time runs the two detectors, then
  // builds the tick's record, which the tray and timer-tick steps take.
  void detect_focus_session_started();
  void detect_focus_session_finished();
  std::optional<session_display> current_session_display();
  std::optional<session_display> display_focus_time();
  void display_tray_icon(const std::optional<session_display>& shown);
  void send_timer_tick(const std::optional<session_display>& shown);

  // The troubleshooting window's data (ui/troubleshooting_*.cpp). Interface
  // thread only; the window calls them through its operations below.
  // Step of the periodic tick: shows what finished off the interface thread;
  // while the window is visible, fills its fields and starts a connection
  // test every 10th call.
  void refresh_troubleshooting();
  // Step of the periodic tick: while the window is visible, the support text
  // at the first call, then every 4th.
  void refresh_help_info();
  // Builds the support text and hands it to the dialog (set_help_info_text).
  void build_help_info();
  // The thirteen check boxes from debug_log_level, and back (saved).
  void show_debug_log_level();
  void read_debug_log_level();
  // "Send Debug Log": the upload runs off the interface thread; a later tick
  // tells the user how it went.
  void send_debug_log();
  // "Contact Support": the service's support page, given the raw text.
  void open_support_page(const std::string& support_text);
  // One HEAD request to the service's web site; its result text. Blocks the
  // calling thread up to 5 s; never throws.
  static std::string test_connection();

  // Whether a request to stop the running session must be refused: Strict
  // Focus, but for the session's last seconds and the first minutes of
  // scheduled downtime (ui/tray_menu.cpp).
  bool is_stop_refused();

  // The user's commands from the tray and the page (ui/commands.cpp).
  // Interface thread only. Under the Strict Focus lock most are refused
  // with an alert and change nothing.
  // True when a pause must be refused now because a session runs (the user
  // has been told).
  bool refuse_pause_during_session();
  void on_start_pause(int minutes);
  void on_start_pause_until_tomorrow();
  void on_end_pause();
  void on_start_logging_schedule_override();
  // The user ends the running session: no finished notice follows.
  void on_user_ended_session();
  void on_menu_start_focus_session(int minutes);
  void on_menu_custom_focus_session();
  void on_menu_start_timer();
  void on_menu_stop_session();
  // `what` completes "Strict Focus is on. You can <what> when this Focus
  // Session ends."
  void on_strict_focus_refused(const std::string& what);
  void on_strict_focus_toggle(bool on);
  void on_quit();
  // The Windows session ends (log-off, shut-down): what quitting keeps is
  // kept at once, in the seconds the system allows (the open entry and the
  // activity buffer in a file; nothing uploaded), then the loop ends as at
  // quit. Strict Focus does not hold the system back.
  void on_session_end();
  void on_primary_click_changed(bool opens_menu);
  // A tray command of the pause, session, timer, Strict Focus and quit
  // items: the menu choice is recorded first, then its operation runs.
  // False, and nothing done, for any other command id.
  bool on_tray_command(int id);

  // Virtual operations, in slot order.
  virtual void send_javascript_to_assistant_webview(const std::string& script) = 0;              // 0
  virtual void install_key_injection_script() {}                                                 // 1
  virtual void show_assistant_window() = 0;                                                      // 2
  virtual void show_setup_window() = 0;                                                          // 3
  virtual void hide_assistant_window() = 0;                                                      // 4
  virtual bool is_assistant_window_visible() = 0;                                                // 5
  virtual void set_assistant_always_on_top(bool on_top) = 0;                                     // 6
  virtual void set_assistant_height(int css_pixels) = 0;                                         // 7
  virtual void set_assistant_width(int css_pixels) = 0;                                          // 8
  virtual void set_assistant_dark_mode(bool /*dark*/) {}                                         // 9
  virtual void reload_assistant_window() = 0;                                                    // 10
  virtual ~ui();                                                                                 // 11
  virtual void InitInstance() = 0;                                                               // 12
  virtual int run_message_loop() = 0;                                                            // 13
  virtual void before_assistant_cache_reset() = 0;                                               // 14
  virtual void after_assistant_cache_reset() = 0;                                                // 15
  virtual void ux_open_url(const std::string& url) = 0;                                          // 16
  virtual void show_message_box(const std::string& /*text*/, const std::string& /*caption*/) {}  // 17
  virtual bool show_confirm_box(const std::string& /*text*/, const std::string& /*caption*/) {   // 18
    return false;
  }
  virtual void open_help_info() = 0;                                                             // 19
  virtual void quit() = 0;                                                                       // 20
  virtual void reserved_operation() {}                                                           // 21
  virtual void on_activated() {}                                                                 // 22
  virtual void join_meeting(const std::string& expires_at, const std::string& meeting_url) = 0;  // 23
  virtual void set_tray_icon_state(int state) = 0;                                               // 24
  virtual void set_tray_icon_for_session(const session_display& session);                        // 25
  virtual int get_tray_icon_state() = 0;                                                         // 26
  virtual void ux_display_alert_message(const std::string& text) = 0;                            // 27
  virtual void play_sound(const std::string& file_name) = 0;                                     // 28
  virtual void set_help_info_text(const std::string& text) = 0;                                  // 29
  virtual void open_in_file_browser(const std::string& folder) = 0;                              // 30
  virtual void show_update_check_result(bool update_available) = 0;                              // 31
  virtual bool is_help_window_visible() = 0;                                                     // 32
  virtual void debug_log_level_changed(int mask) = 0;                                            // 33
  virtual void set_help_debug_log_location(const std::string& text) = 0;                         // 34
  virtual void set_help_idle_time(int seconds) = 0;                                              // 35
  virtual void set_help_os_username(const std::string& text) = 0;                                // 36
  virtual void set_help_machine_name(const std::string& text) = 0;                               // 37
  virtual void set_help_application_name(const std::string& text) = 0;                           // 38
  virtual void set_help_application_version(const std::string& text) = 0;                        // 39
  virtual void set_help_window_title(const std::string& text) = 0;                               // 40
  virtual void set_help_extended_info(const std::string& text) = 0;                              // 41
  virtual void set_help_url_source(const std::string& text) = 0;                                 // 42
  virtual void set_help_ssl_status(const std::string& text) = 0;                                 // 43
  virtual bool is_log_errors_checked() = 0;                                                      // 44
  virtual bool is_log_warnings_checked() = 0;                                                    // 45
  virtual bool is_log_scan_information_checked() = 0;                                            // 46
  virtual bool is_log_debug_statements_checked() = 0;                                            // 47
  virtual bool is_log_cdtor_checked() = 0;                                                       // 48
  virtual bool is_log_user_interface_checked() = 0;                                              // 49
  virtual bool is_log_network_checked() = 0;                                                     // 50
  virtual bool is_log_service_checked() = 0;                                                     // 51
  virtual bool is_log_url_capturing_checked() = 0;                                               // 52
  virtual bool is_log_user_1_checked() = 0;                                                      // 53
  virtual bool is_log_user_2_checked() = 0;                                                      // 54
  virtual bool is_log_user_3_checked() = 0;                                                      // 55
  virtual bool is_log_user_4_checked() = 0;                                                      // 56
  virtual void set_log_errors_checked(bool checked) = 0;                                         // 57
  virtual void set_log_warnings_checked(bool checked) = 0;                                       // 58
  virtual void set_log_scan_information_checked(bool checked) = 0;                               // 59
  virtual void set_log_debug_statements_checked(bool checked) = 0;                               // 60
  virtual void set_log_cdtor_checked(bool checked) = 0;                                          // 61
  virtual void set_log_user_interface_checked(bool checked) = 0;                                 // 62
  virtual void set_log_network_checked(bool checked) = 0;                                        // 63
  virtual void set_log_service_checked(bool checked) = 0;                                        // 64
  virtual void set_log_url_capturing_checked(bool checked) = 0;                                  // 65
  virtual void set_log_user_1_checked(bool checked) = 0;                                         // 66
  virtual void set_log_user_2_checked(bool checked) = 0;                                         // 67
  virtual void set_log_user_3_checked(bool checked) = 0;                                         // 68
  virtual void set_log_user_4_checked(bool checked) = 0;                                         // 69
  // Ends the threads of the shell that may still call instance() (the page's
  // tasks, the host's threads); release_instance calls it while instance()
  // still names this object.
  virtual void end_background_work();
  // Step of the periodic tick: the shell shows what its workers finished.
  virtual void show_finished_shell_work() {}

  // Members in order. The atomics are written from other threads (the page
  // bridge, the tray commands); everything else belongs to the interface
  // thread, except the two queues, each under its own mutex (never both).
  bool assistant_ready = false;
  config* cfg = nullptr;
  bool initialized = false;
  std::mutex event_mutex;
  std::deque<ui_event> events;
  std::mutex alert_mutex;
  std::deque<std::string> alerts;
  std::string shown_window_title;
  std::string shown_extended_info;
  bool refresh_all_fields = true;
  std::string shown_status;
  qv::time_point offline_idle_start = 0;
  std::uint32_t shown_debug_log_level = 0;
  bool status_was_paused = false;
  bool pause_seen = false;
  std::atomic<bool> user_ended_pause{false};
  bool session_start_seen = false;
  std::atomic<std::int64_t> page_session_request_ms{0};
  std::atomic<bool> user_ended_session{false};
  std::optional<qv::time_point> watched_session_end;
  std::string sent_timer_tick;
  std::string sent_logging_state;
  std::string sent_page_state;
  std::optional<qv::time_point> next_schedule_stop;
  std::atomic<std::int64_t> schedule_stop_ms{0};
  int help_info_ticks = 10;
  bool offline_prompt_armed = false;
  int connection_test_ticks = 0;

  // Each queue's bound.
  static constexpr std::size_t max_queued = 6;

 private:
  void handle_event(const ui_event& event);
  void show_finished_troubleshooting_work();
  // Ends the interface's own workers (after the shell's); a sign-out whose
  // pass ended still forgets the account.
  void end_interface_tasks();
  void forget_account();
  void start_update_check(bool tray_asked, bool page_asked);
  void show_finished_update_check();
  static void answer_update_check_to_page(const std::string& outcome);

  // Who waits for the update check's answer.
  bool update_answer_tray_ = false;
  bool update_answer_page_ = false;
  // The user chose Quit while signing out: it follows the sign-out.
  bool quit_after_sign_out_ = false;

  // The work that waits on the network. Last, so it ends before anything
  // else of the object goes.
  interface_task<std::optional<QVCore::Network::API::client_version>> update_check_{"[ui::check_for_updates]"};
  interface_task<bool> sign_out_pass_{"[ui::on_sign_out]"};
  troubleshooting_task<std::string> connection_test_;
  troubleshooting_task<bool> debug_log_upload_;
  // The sign-in by link's service calls, one step at a time.
  troubleshooting_task<link_sign_in_step> link_sign_in_;
};

}  // namespace qv

// qv::pusher: the push pass (time zone, client events, write-out, uploads) and the debug-log uploads.
#include "tracking/pusher.h"

#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "core/text_util.h"
#include "core/time_point.h"
#include "network/api_sign_in.h"
#include "network/client_events.h"
#include "network/exception.h"
#include "platform/windows.h"
#include "tracking/logger.h"

namespace qv {
namespace {

namespace API = QVCore::Network::API;

// A failed upload raises the error flag only after this long without a
// successful one.
constexpr qv::duration error_flag_after = qv::hours(24);

double seconds_since_epoch(qv::time_point time) { return static_cast<double>(time / 10) / 1'000'000.0; }

class registry_key {
 public:
  registry_key(HKEY parent, const char* path) {
    if (RegOpenKeyExA(parent, path, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~registry_key() {
    if (key_) RegCloseKey(key_);
  }
  registry_key(const registry_key&) = delete;
  registry_key& operator=(const registry_key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The Windows time-zone key name; empty when it cannot be read.
std::string system_timezone_name() {
  registry_key key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation");
  if (!key.get()) return {};
  char buffer[128] = {};
  DWORD size = sizeof(buffer) - 1;  // the last byte stays zero whatever comes back
  if (RegQueryValueExA(key.get(), "TimeZoneKeyName", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size) !=
      ERROR_SUCCESS)
    return {};
  return std::string(buffer);
}

}  // namespace

pusher::pusher(std::shared_ptr<activities_manager> activities, config& settings)
    : activities_(std::move(activities)), config_(&settings) {
  // Defined even when the first name read is unusable.
  timezone_event_.start_time = seconds_since_epoch(qv::now());
}

pusher::~pusher() = default;

void pusher::shove() {
  std::lock_guard pass(shove_mutex_);
  if (config_->has_identity_changed()) {
    debug_log::write("[pusher::shove] identity has changed", LOG_NETWORK);
    config_->status_message.set(get_text_for_key("status_message_reactivating"));
    config_->status_error.set(0);
    try {
      API::activate_silent();
      config_->status_message.set(get_text_for_key("status_message_reactivation_success"));
      config_->status_error.set(0);
    } catch (const QVCore::Network::Exception&) {
      debug_log::write("[pusher::shove] Caught QVCore::Network::Exception", LOG_SERVICE_ERRORS);
      config_->status_message.set(get_text_for_key("status_error_invalid_response"));
      config_->status_error.set(1);
    }
  } else {
    debug_log::write("[pusher]shove", LOG_NETWORK);
  }

  if (stopping()) return;
  post_system_timezone();
  if (stopping()) return;
  client_events::send_pending([this] { return !stopping(); });
  const bool written = logger::write_current_log_to_disk(*activities_);
  if (!written) report_unwritten_activity();

  if (stopping()) return;
  if (!config_->is_activated()) {
    debug_log::write("[pusher:shove] Not activated", LOG_SERVICE_WARNINGS);
    return;
  }
  push_activity_files();
  // Older files sent meanwhile must not make the status look all well.
  if (!written) report_unwritten_activity();
}

void pusher::report_failed_pass(const std::string& text) {
  config_->status_message.set(text);
  const bool long_without_send = qv::now() - config_->last_successful_send.get() > error_flag_after;
  if (config_->status_error.get() == 1 || long_without_send) config_->status_error.set(1);
}

void pusher::report_unwritten_activity() {
  config_->status_message.set(get_text_for_key("status_error_activity_file_not_written"));
  config_->status_error.set(1);
}

void pusher::push_activity_files() {
  const std::string folder = activities_directory();
  activities_backup_directory();
  if (!qv::filesystem::is_directory(folder)) {
    debug_log::write("[pusher:shove] Unexpected Error: activities_directory is not a directory", LOG_NETWORK_WARNINGS);
    return;
  }

  for (const std::string& path : qv::filesystem::list_directory(folder)) {
    if (!qv::filesystem::is_regular_file(path)) continue;
    const std::string extension = qv::filesystem::extension(path);
    if (extension != ".qvc" && extension != ".qvg") continue;
    if (stopping()) {
      // Quit waits for the request under way, not for every waiting file.
      debug_log::write("[pusher:shove] Stopping; the remaining files are sent at the next start", LOG_NETWORK);
      return;
    }

    if (sent_not_put_away_.contains(path)) {
      // The service has it already; only the move or delete is repeated.
      if (put_away(path)) sent_not_put_away_.erase(path);
      continue;
    }
    try {
      send_log(path);
      if (!put_away(path)) sent_not_put_away_.insert(path);
      config_->status_message.set(format_text_for_key("status_message_sent_data_at", time_to_simple_string(qv::now())));
      config_->status_error.set(0);
      config_->last_successful_send.set(qv::now());
      config_->save();
      if (config_->debug_log_send_enabled.get() && !stopping()) send_debug_log();
    } catch (const QVCore::Network::Exception& e) {
      debug_log::write("[pusher:shove] Error Response: " + e.message, LOG_ERRORS);
      report_failed_pass(e.message);
    }
  }

  logger::prune_backups(*activities_);
}

bool pusher::put_away(const std::string& path) {
  try {
    if (config_->backup_log.get())
      qv::filesystem::rename(path, activities_backup_directory() + "/" + util::last_path_component(path));
    else
      qv::filesystem::remove(path);
    return true;
  } catch (const std::exception& e) {
    // One locked file must not stop the pass nor be uploaded again.
    debug_log::write(
        "[pusher:shove] A sent file could not be moved or deleted, it is not sent again: " + path + ": " + e.what(),
        LOG_ERRORS);
    return false;
  }
}

void pusher::post_system_timezone() {
  const std::string data_key = config_->data_key.get();
  if (data_key.empty()) {
    debug_log::write("[pusher:post_system_timezone] data_key not set. Will not attempt TimeZone server sync.",
                     LOG_DEBUG_STATEMENTS);
    return;
  }
  const qv::time_point now = qv::now();
  const std::string name = system_timezone_name();
  if (name.empty()) {
    // Not knowing the zone is no change of it.
    debug_log::write("[pusher:post_system_timezone] System TimeZone could not be read; keeping the last one.",
                     LOG_WARNINGS);
    return;
  }
  if (name == timezone_event_.timezone) {
    if (timezone_synced_) {
      debug_log::write("[pusher:post_system_timezone] System TimeZone same.", LOG_DEBUG_STATEMENTS);
      return;
    }
    debug_log::write("[pusher:post_system_timezone] System TimeZone same, but not synced. Attempting POST to server.",
                     LOG_DEBUG_STATEMENTS);
  } else {
    debug_log::write("[pusher:post_system_timezone] System TimeZone changed. Attempting POST to server.",
                     LOG_DEBUG_STATEMENTS);
    timezone_event_.timezone = name;
    timezone_event_.start_time = seconds_since_epoch(now);
    timezone_synced_ = false;
  }
  try {
    API::upload_tz_event(data_key, timezone_event_);
    timezone_synced_ = true;
    debug_log::write("[pusher:post_system_timezone] System TimeZone sync successful.", LOG_NETWORK);
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[pusher:post_system_timezone] Caught QVCore::Network::Exception: " + e.message,
                     LOG_NETWORK_ERRORS);
    debug_log::write("[pusher:post_system_timezone] System TimeZone sync FAILED.", LOG_NETWORK);
  }
}

void pusher::send_log(const std::string& path) {
  debug_log::write("[pusher::send_log]", LOG_SERVICE_CALLS);
  debug_log::write("[pusher::send_log] qvactivities_file_path: " + path, LOG_SERVICE);
  const std::string api_host = config_->api_url.get();
  API::upload_activity_log(path, api_host.empty() ? config_->url.get() : api_host, config_->account_key.get());
  for (const mirrored_account& mirror : config_->mirrored_accounts.get()) {
    // As a mirror that failed: the account has the file.
    if (stopping()) return;
    debug_log::write("[pusher]send_log_to_mirrors: mirroring to url: " + mirror.url, LOG_SERVICE_CALLS);
    try {
      API::upload_activity_log(path, mirror.url, mirror.account_key);
    } catch (const QVCore::Network::Exception& e) {
      debug_log::write("[pusher:send_log] Failed to send to mirror", LOG_SERVICE_ERRORS);
      debug_log::write("[pusher:send_log] Caught QVCore::Network::Exception: " + e.message, LOG_SERVICE_ERRORS);
    }
  }
}

bool pusher::send_debug_log() {
  std::lock_guard one_upload(debug_log_mutex_);
  debug_log::write("[pusher:send_debug_log]", LOG_NETWORK);
  const std::string text = debug_log::read_all();
  if (text.empty()) return false;
  try {
    API::upload_debug_log(text);
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[pusher:send_debug_log] Caught QVCore::Network::Exception: " + e.message, LOG_NETWORK_ERRORS);
    return false;
  }
  // Only what was sent goes; lines written meanwhile stay for the next time.
  debug_log::remove_sent(text);
  return true;
}

}  // namespace qv

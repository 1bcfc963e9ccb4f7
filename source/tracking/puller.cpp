// qv::puller: each pull, and where its answer goes.
#include "tracking/puller.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QVCore/qv_dynamic_structure.h"
#include "core/browser_support.h"
#include "core/config.h"
#include "core/debug_log.h"
#include "core/detail/site_address.h"
#include "core/service_config_filter.h"
#include "core/text_util.h"
#include "core/ui_event.h"
#include "core/ui_requests.h"
#include "network/api_pull.h"
#include "network/api_push.h"
#include "network/exception.h"
#include "network/unread_notifications.h"
#include "tracking/client_update.h"
#include "tracking/focus_manager.h"

namespace qv {
namespace {

namespace API = QVCore::Network::API;
using QVCore::Network::Exception;

constexpr log_level network_errors = LOG_NETWORK | LOG_ERRORS;

void log_caught(const char* prefix, const Exception& e) {
  debug_log::write(std::string(prefix) + " Caught QVCore::Network::Exception: " + e.message, network_errors);
}

std::shared_ptr<ui_requests> user_interface() { return current_ui_requests(); }

// Every member named, so no member is left for the compiler to guess at.
ui_event make_event(int type, std::string url, std::string message,
                    std::optional<QVCore::Network::API::UserGlobalState> ugs = std::nullopt,
                    std::optional<std::pair<std::string, std::string>> meeting = std::nullopt) {
  return ui_event{type, std::move(url), std::move(message), std::nullopt, std::move(ugs), std::move(meeting)};
}

const char* on_off(bool on) { return on ? "on" : "off"; }

// "https://" (in any case) and a host; "https:host" is no such address.
bool is_https_address(const std::string& address) {
  return util::starts_with_lower_ascii(address, "https://") && !detail::read_site_address(address).host.empty();
}

}  // namespace

puller::puller(config& settings) : config_(&settings) {}

puller::~puller() = default;

void puller::pull_messages() {
  debug_log::write("[puller:pull_messages]", LOG_NETWORK);
  API::messages_result result;
  try {
    result = API::get_messages();
  } catch (const Exception& e) {
    log_caught("[puller::pull_messages]", e);
    return;
  }
  user_interface()->queue_event(make_event(UI_EVENT_UGS, {}, {}, result.global_state));
  debug_log::write("[puller::pull_messages] Received UGS in messages", LOG_NETWORK);
  debug_log::write("[puller::pull_messages] got " + std::to_string(result.messages.size()) + " messages", LOG_NETWORK);
  for (std::size_t i = 0; i < result.messages.size(); ++i) {
    if (running_ && !running_->load()) return;  // each code may call the service
    debug_log::write(
        "[puller::pull_messages] message: " + std::to_string(i) + " => " + std::to_string(result.messages[i]),
        LOG_NETWORK);
    handle_message(result.messages[i]);
  }
}

void puller::handle_message(int code) {
  switch (code) {
    case PULL_MESSAGE_ALERTS:
      pull_alerts();
      break;
    case PULL_MESSAGE_CONFIG:
      pull_config();
      break;
    case PULL_MESSAGE_UPDATE_CLIENT:
      debug_log::write("[puller:update_client]", LOG_NETWORK);
      run_client_update(0);
      break;
    case PULL_MESSAGE_UPDATE_CLIENT_BETA:
      debug_log::write("[puller:update_client_beta]", LOG_NETWORK);
      run_client_update(1);
      break;
    case PULL_MESSAGE_BLOCK_LIST:
      FocusManager::instance().refreshBlockList();
      break;
    case PULL_MESSAGE_FEED:
      config_->web_notifications_unread.set(true);
      update_assistant_feed();
      pull_and_alert_unread_web_notifications();
      break;
    default:  // PULL_MESSAGE_NONE and codes this client does not know
      break;
  }
}

void puller::pull_config() {
  try {
    // Only what the service may tune: never the hosts elsewhere, the proxy,
    // the credentials or the pending strict-focus marker.
    DynamicStructure pulled = filter_service_config(API::get_config());
    // A changed host is the settings' to keep apart: used now, saved once it
    // answered.
    std::optional<std::string> hosts[2];
    const char* const host_names[2] = {"url", "api_url"};
    for (int i = 0; i < 2; ++i) {
      const DynamicStructure& sent = pulled.GetMemberOrNil(host_names[i]);
      if (sent.GetType() != DynamicStructure::StringType) continue;
      hosts[i] = sent.AsString();
      pulled.SetMember(host_names[i],
                       DynamicStructure::FromString(i == 0 ? config_->url.get() : config_->api_url.get()));
    }
    const bool was_strict = config_->strict_focus.get();
    const std::string schedule = config_->logging_schedule_to_string();
    config_->load(pulled);
    config_->take_service_hosts(hosts[0], hosts[1]);
    const std::int32_t pending = config_->strict_focus_upload.get();
    if (pending >= 0) {
      config_->strict_focus.set(pending != 0);
      config_->save();
    }
    const bool strict = config_->strict_focus.get();
    if (strict != was_strict) {
      debug_log::write(std::string("[puller::pull_config] Strict Focus changed on the server: ") + on_off(strict),
                       LOG_NETWORK);
      user_interface()->send_strict_focus_setting();
    }
    const std::string new_schedule = config_->logging_schedule_to_string();
    const qv::time_point at = qv::now();
    if (new_schedule != schedule && at < config_->logging_schedule_override_until.get()) {
      debug_log::write("[puller::pull_config] Logging schedule changed (" + new_schedule + "), ending the override",
                       LOG_NETWORK);
      config_->logging_schedule_override_until.set(at - qv::seconds(1));
      config_->save();
    }
    config_->save();
  } catch (const Exception& e) {
    log_caught("[puller::pull_messages]", e);
  }
}

void puller::upload_strict_focus() {
  const std::int32_t pending = config_->strict_focus_upload.get();
  if (pending < 0) return;
  const std::string data_key = config_->data_key.get();
  if (data_key.empty()) return;
  // The user may toggle again during the upload: only the sent value is cleared.
  const auto clear_if_unchanged = [&] {
    if (config_->strict_focus_upload.get() != pending) return;
    config_->strict_focus_upload.set(-1);
    config_->save();
  };
  try {
    API::set_allow_fs_escape(data_key, pending == 0);
    clear_if_unchanged();
    debug_log::write(std::string("[puller::upload_strict_focus] Sent Strict Focus ") + on_off(pending != 0),
                     LOG_NETWORK);
  } catch (const QVCore::Network::UnexpectedHTTPCode& e) {
    const int c = e.http_code;
    if (c < 400 || c >= 500 || c == 408 || c == 429) {
      debug_log::write("[puller::upload_strict_focus] HTTP " + std::to_string(c) + ", will retry", network_errors);
      return;
    }
    debug_log::write("[puller::upload_strict_focus] Refused with HTTP " + std::to_string(c) + ", dropping the change",
                     network_errors);
    clear_if_unchanged();
    pull_config();
  } catch (const Exception& e) {
    debug_log::write("[puller::upload_strict_focus] Caught QVCore::Network::Exception, will retry: " + e.message,
                     network_errors);
  }
}

void puller::pull_alerts() {
  debug_log::write("[puller::pull_alerts]", LOG_NETWORK);
  std::vector<API::alert> alerts;
  try {
    alerts = API::get_alerts();
  } catch (const Exception& e) {
    log_caught("[puller::pull_alerts]", e);
    return;
  }
  for (API::alert& alert : alerts) {
    // The interface opens an alert's address: only a web page over https.
    if (!alert.url.empty() && !is_https_address(alert.url)) {
      debug_log::write("[puller::pull_alerts] Alert address is not https; the alert is shown without it",
                       network_errors);
      alert.url.clear();
    }
    user_interface()->queue_event(make_event(UI_EVENT_ALERT, alert.url, alert.message));
    debug_log::write("[puller::pull_alerts] Found standard alert: " + alert.message + " url: " + alert.url,
                     LOG_NETWORK);
  }
}

void puller::update_browser_support() {
  try {
    qv::update_browser_support(*config_, [] { return API::get_browser_support_list(); });
  } catch (const Exception& e) {
    log_caught("[puller::update_browser_support]", e);
    config_->load_default_browser_support();
  }
}

bool puller::update_browser_support_when_due() {
  const qv::time_point at = qv::now();
  if (at - config_->browser_support_pulled_at.get() < browser_support_refresh_after) return false;
  debug_log::write("[daemon] It has been more than 6 hours since the last browser_support pull. Re-pulling",
                   LOG_NETWORK);
  update_browser_support();
  config_->browser_support_pulled_at.set(at);
  return true;
}

void puller::update_assistant_feed() {
  debug_log::write("[puller:update_assistant_feed]", LOG_NETWORK);
  user_interface()->queue_event(make_event(UI_EVENT_ASSISTANT_FEED, {}, {}));
  debug_log::write("[puller::update_assistant_feed] Sent update assistant webview event to ui", LOG_NETWORK);
}

void puller::pull_and_queue_user_global_state() {
  debug_log::write("[puller:pull_and_queue_user_global_state]", LOG_NETWORK);
  const std::string data_key = config_->data_key.get();
  if (data_key.empty()) return;
  try {
    user_interface()->queue_event(make_event(UI_EVENT_UGS, {}, {}, API::get_user_global_state(data_key)));
    debug_log::write("[puller::pull_and_queue_user_global_state] Received UGS", LOG_NETWORK);
  } catch (const Exception& e) {
    log_caught("[puller::pull_and_queue_user_global_state]", e);
  }
}

void puller::pull_and_alert_unread_web_notifications() {
  debug_log::write("[puller:pull_and_alert_unread_web_notifications]", LOG_NETWORK);
  debug_log::write("Join Meeting: Pulling Web Notifications", LOG_USER_3);
  const std::string data_key = config_->data_key.get();
  if (data_key.empty()) return;
  std::vector<API::web_notification> notifications;
  try {
    notifications = API::get_unread_web_notifications(data_key);
  } catch (const Exception& e) {
    log_caught("[puller::pull_and_alert_unread_web_notifications]", e);
    return;
  }
  // All of them, old ones too: the assistant page lists what is unread.
  keep_unread_web_notifications(notifications);
  if (last_notification_id_ == 0) {
    // Already unread when the client started: not shown.
    debug_log::write("Join Meeting: Dissmissing first pull", LOG_USER_3);
    for (const auto& n : notifications)
      if (n.id > last_notification_id_) last_notification_id_ = n.id;
    if (last_notification_id_ == 0) last_notification_id_ = 1;
    return;
  }
  // Every notification above the highest id seen before this pull is new,
  // whatever order the service lists them in; the highest id is kept after.
  const std::uint64_t seen = last_notification_id_;
  std::vector<std::uint64_t> queued;
  for (const auto& n : notifications) {
    debug_log::write("Join Meeting: Web Notification: " + n.subject, LOG_USER_3);
    debug_log::write("[puller::pull_and_alert_unread_web_notifications] Web Notification: " + n.subject, LOG_NETWORK);
    if (n.id <= seen || std::find(queued.begin(), queued.end(), n.id) != queued.end()) {
      debug_log::write("Join Meeting: Old Notification, dismissing", LOG_USER_3);
      continue;
    }
    debug_log::write("Join Meeting: Notification id is greater than last, queuing", LOG_USER_3);
    if (n.meeting) {
      debug_log::write("Join Meeting: Notification is meeting, queuing as meeting", LOG_USER_3);
      user_interface()->queue_event(make_event(UI_EVENT_MEETING, {}, n.subject, std::nullopt, n.meeting));
    } else {
      user_interface()->queue_event(make_event(UI_EVENT_ALERT, {}, n.subject));
    }
    queued.push_back(n.id);
    last_notification_id_ = std::max(last_notification_id_, n.id);
  }
}

void puller::update_idle_activity_list() {
  if (!config_->idle_activities.get().empty()) return;
  debug_log::write("[puller:update_idle_activity_list - starting to update list.", LOG_NETWORK);
  config_->set_idle_activities({"youtube.com", "vimeo.com", "zoom.us/j/", "meet.google.com", "quicktime player", "vlc",
                                "facetime", "wmplayer.exe", "mpc-hc.exe", "mpc-hc64.exe", "iracingsim.exe",
                                "iracingsim64.exe"});
}

}  // namespace qv

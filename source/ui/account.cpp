// The interface's account actions: sign-in by link, sign-out, the update check.
#include "ui/account.h"

#include <charconv>
#include <exception>
#include <string>
#include <tuple>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "core/ui_event.h"
#include "core/version.h"
#include "network/api_pull.h"
#include "network/api_sign_in.h"
#include "network/exception.h"
#include "network/user_global_state.h"
#include "tracking/focus_manager.h"
#include "tracking/puller.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/tray_menu.h"
#include "ui/ui.h"
#include "ui/webview_cache_manager.h"

namespace qv {
namespace {

namespace API = QVCore::Network::API;

constexpr log_level level_192 = LOG_NETWORK | LOG_USER_INTERFACE;
constexpr log_level level_386 = LOG_ERRORS | LOG_NETWORK | LOG_SERVICE;

constexpr qv::duration update_check_interval = qv::seconds(604'800);

const char* const sign_in_failed_text =
    "There was an unexpected error activating the assistant with Quorvel's servers. If this persists, you may need "
    "to quit and restart. If that doesn't help, please contact support.";
const char* const sign_in_failed_caption = "Authentication Problem";

void queue_reload(ui& shell) {
  ui_event reload;
  reload.type = UI_EVENT_RELOAD_ASSISTANT;
  shell.queue_event(reload);
}

// The new keys take the place of the stored ones, after the user agreed when
// other keys are stored, and after the service accepted the new data key.
// False when nothing was stored.
bool take_new_keys(ui& shell, const API::activation_result& result) {
  config& cfg = *shell.cfg;
  const std::string stored_account_key = cfg.account_key.get();
  const std::string stored_data_key = cfg.data_key.get();
  const bool keys_stored = !stored_account_key.empty() || !stored_data_key.empty();
  if (keys_stored && (result.account_key != stored_account_key || result.data_key != stored_data_key)) {
    // A link can come from anyone: the user decides whether this computer's
    // activity goes to the link's account.
    if (!shell.show_confirm_box(switch_account_text, switch_account_caption)) {
      debug_log::write("[User Action][ui::on_activate] User kept the stored sign-in.", LOG_USER_INTERFACE);
      return false;
    }
    // The stored keys go only once the service has accepted the new ones:
    // a read under the new data key, which only a key it accepts passes.
    // The silent sign-in cannot do it: it sends the stored account key.
    API::get_user_global_state(result.data_key);
  }
  if (!cfg.store_new_keys(result.account_key, result.data_key)) {
    debug_log::write("[ui::on_activate] The service's data key has not the form of one; the stored keys stay.",
                     level_386);
    shell.show_message_box(sign_in_failed_text, sign_in_failed_caption);
    return false;
  }
  return true;
}

void open_after_activation_page(ui& shell, const std::string& path) {
  if (path.empty()) return;
  if (!is_service_site_path(path)) {
    // Never with the path: it is the service's reply, and it may be long.
    debug_log::write("[ui::on_activate] after_activation_path is not a path of the service's site; not opened",
                     LOG_ERRORS | LOG_USER_INTERFACE);
    return;
  }
  shell.ux_open_url("https://" + shell.cfg->url.get() + path);
}

}  // namespace

bool is_service_site_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() > 1 && path[1] == '/') return false;
  return path.find('\\') == std::string_view::npos;
}

API::client_version own_client_version() {
  int parts[4] = {};
  std::string_view rest = qv::version;
  for (int& part : parts) {
    const char* end = std::from_chars(rest.data(), rest.data() + rest.size(), part).ptr;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  }
  return {parts[0], parts[1], parts[2], parts[3]};
}

std::string version_text(const API::client_version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.revision) +
         "." + std::to_string(version.build);
}

bool is_newer_version(const API::client_version& released, const API::client_version& own) {
  return std::tie(released.major, released.minor, released.revision, released.build) >
         std::tie(own.major, own.minor, own.revision, own.build);
}

void ui::on_activate(std::string token) {
  try {
    const API::activation_result result = API::activate_with_token(token);
    if (!take_new_keys(*this, result)) return;
    open_after_activation_page(*this, result.after_activation_path);
    // The new account's configuration at once, on a puller of this call's own.
    qv::puller(*cfg).pull_config();
    install_key_injection_script();
    WebviewCacheManager::resetAssistantCacheToBundled();
    const bool cached = WebviewCacheManager::refreshLocalAssistantCache();
    debug_log::write(std::string("[ui::on_activate] successfully cached qvx webview: ") + (cached ? "true" : "false"),
                     level_192);
    // A successful refresh queues its own reload.
    if (!cached) queue_reload(*this);
    on_activated();
    // The service confirms the new keys for this run on the pulling thread,
    // now rather than at its next pass; this thread does not wait for it.
    if (const auto running = windows_daemon::existing()) running->wake_pulling();
  } catch (const QVCore::Network::CurlError& e) {
    show_message_box(e.message, "Quorvel Message");
  } catch (const QVCore::Network::UnexpectedHTTPCode& e) {
    const std::string status = std::to_string(e.http_code);
    debug_log::write("[ui::activate_with_token] UnexpectedHTTPCode" + status, level_386);
    show_message_box("There was an unexpected http error (status code: " + status + ": " + e.message +
                         ") activating the assistant with Quorvel's servers. If this persists, you may need to quit "
                         "and restart. If that doesn't help, please contact support.",
                     sign_in_failed_caption);
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[ui::activate_with_token] Caught QVCore::Network::Exception: " + e.message, level_386);
    show_message_box(sign_in_failed_text, sign_in_failed_caption);
  }
}

void ui::on_sign_out() {
  if (strict_focus_locked(focus_snapshot_of(*cfg))) {
    on_strict_focus_refused("log out");
    return;
  }
  debug_log::write("[User Action][ui::on_sign_out] User chose to sign out.", LOG_ERRORS);
  hide_assistant_window();
  // What was recorded so far goes to the account while its keys are set. A
  // service out of reach, or a folder that cannot be read, does not keep the
  // user signed in.
  try {
    windows_daemon::instance()->pusher().shove();
  } catch (const std::exception& e) {
    debug_log::write(std::string("[ui::on_sign_out] The upload pass failed: ") + e.what(), LOG_ERRORS);
  } catch (...) {
    debug_log::write("[ui::on_sign_out] The upload pass failed", LOG_ERRORS);
  }
  // The account's session ends on this computer; the service is not told
  // (the keys are about to go, and the session is the account's).
  FocusManager& focus = FocusManager::instance();
  if (focus.getSessionFacts().state_type != 0) {
    user_ended_session = true;  // no finished notice for it
    focus.respondToUGS(QVCore::Network::API::UserGlobalState{});
  }
  const std::string web_host = cfg->url.get();
  const std::string api_host = cfg->api_url.get();
  cfg->set_defaults();
  cfg->url.set(web_host);
  cfg->api_url.set(api_host);
  cfg->save();
  install_key_injection_script();
  before_assistant_cache_reset();
  WebviewCacheManager::resetAssistantCacheToBundled();
  after_assistant_cache_reset();
  queue_reload(*this);
  show_assistant_window();
}

void ui::check_for_updates(bool forced) {
  cfg->update_check_requested.set(false);
  const qv::time_point now = qv::now();
  if (!forced && (!cfg->check_updates.get() || !(cfg->last_update_check.get() < now - update_check_interval))) return;
  // Before the request: a failed check also waits a week, unless forced.
  cfg->last_update_check.set(now);
  cfg->save();
  try {
    const API::client_version released = API::get_released_client_version();
    debug_log::write("[ui:check_for_updates] latest version = " + version_text(released), level_192);
    if (is_newer_version(released, own_client_version()))
      show_update_check_result(true);
    else if (forced)
      show_update_check_result(false);
  } catch (const QVCore::Network::Exception&) {
    debug_log::write("[ui::check_for_updates] Caught QVCore::Network::Exception", level_386);
    cfg->status_message.set(get_text_for_key("status_error_invalid_response"));
    cfg->status_error.set(1);
    if (forced)
      show_message_box("Quorvel couldn't check for updates. Please check your internet connection and try again.",
                       "Quorvel Update Check");
  }
}

}  // namespace qv

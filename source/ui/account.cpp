// The interface's account actions: sign-in by link, sign-out, the update check.
#include "ui/account.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "core/ui_event.h"
#include "core/version.h"
#include "network/api_pull.h"
#include "network/api_sign_in.h"
#include "network/exception.h"
#include "network/parse_user_global_state.h"
#include "tracking/focus_manager.h"
#include "tracking/puller.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/logging_status.h"
#include "ui/tray_menu.h"
#include "ui/ui.h"
#include "ui/webview_cache_manager.h"

namespace qv {
namespace {

namespace API = QVCore::Network::API;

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

using step = link_sign_in_step;

step told(std::string text, std::string caption) {
  step failed;
  failed.failure = step::message_box{std::move(text), std::move(caption)};
  return failed;
}

// One step's service calls; a failure becomes the message box its kind
// calls for.
template <class Work>
step guarded(Work&& work) {
  try {
    return work();
  } catch (const QVCore::Network::CurlError& e) {
    return told(e.message, "Quorvel Message");
  } catch (const QVCore::Network::UnexpectedHTTPCode& e) {
    const std::string status = std::to_string(e.http_code);
    debug_log::write("[ui::activate_with_token] UnexpectedHTTPCode" + status, LOG_SERVICE_ERRORS);
    return told("There was an unexpected http error (status code: " + status + ": " + e.message +
                    ") activating the assistant with Quorvel's servers. If this persists, you may need to quit "
                    "and restart. If that doesn't help, please contact support.",
                sign_in_failed_caption);
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[ui::activate_with_token] Caught QVCore::Network::Exception: " + e.message, LOG_SERVICE_ERRORS);
    return told(sign_in_failed_text, sign_in_failed_caption);
  }
}

// On a worker, after the user agreed: the new keys take the place of the
// stored ones (when they replace other keys, only after the service
// accepted the new data key), then the new account's configuration.
step store_keys(config& cfg, const API::activation_result& reply, bool replaces_other_keys) {
  return guarded([&] {
    if (replaces_other_keys) {
      // A read under the new data key, which only a key the service accepts
      // passes. The silent sign-in cannot do it: it sends the stored
      // account key.
      API::get_user_global_state(reply.data_key);
    }
    // Waits while the pulling thread's silent sign-in holds the sign-in lock.
    if (!cfg.store_new_keys(reply.account_key, reply.data_key)) {
      debug_log::write("[ui::on_activate] The service's data key has not the form of one; the stored keys stay.",
                       LOG_SERVICE_ERRORS);
      return told(sign_in_failed_text, sign_in_failed_caption);
    }
    // On a puller of this step's own.
    qv::puller(cfg).pull_config();
    step stored;
    stored.reached = step::stage::keys_stored;
    stored.reply = reply;
    return stored;
  });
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

std::string account_named_in(const API::activation_result& reply) {
  const std::string& named = !reply.email.empty() ? reply.email : reply.name;
  if (named.empty()) return {};
  return nlohmann::json(named.substr(0, 254)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string link_sign_in_question(const std::string& account, bool replaces_other_keys) {
  const std::string whose = account.empty() ? "an account the service did not name" : "the account " + account;
  if (replaces_other_keys)
    return "Quorvel is already signed in on this computer. This link signs it in again, to " + whose +
           ", and the activity recorded from now on would be sent there.\n\n"
           "Click OK to sign in with this link, or Cancel to stay signed in as you are.";
  return "This link signs Quorvel in on this computer to " + whose +
         ". The applications, windows and web addresses recorded from now on would be sent to that account.\n\n"
         "Click OK to sign in with this link, or Cancel to leave Quorvel as it is.";
}

void ui::on_activate(std::string token) {
  // Any page can open a sign-in link: nothing is stored before the user
  // agreed, and the interface thread waits on none of the service's answers.
  const bool started = link_sign_in_.start([token = std::move(token)](const std::atomic<bool>&) {
    return guarded([&] {
      step answered;
      answered.reply = API::activate_with_token(token);
      answered.reached = step::stage::activated;
      return answered;
    });
  });
  if (!started)
    debug_log::write("[ui::on_activate] A sign-in by link is under way; this link is not carried out.",
                     LOG_ERRORS | LOG_USER_INTERFACE);
}

void ui::take_link_sign_in_step() {
  std::optional<step> taken = link_sign_in_.take_result();
  if (!taken) return;
  if (taken->failure) {
    show_message_box(taken->failure->text, taken->failure->caption);
    return;
  }
  const API::activation_result& reply = taken->reply;
  switch (taken->reached) {
    case step::stage::activated: {
      const std::string stored_account_key = cfg->account_key.get();
      const std::string stored_data_key = cfg->data_key.get();
      const bool keys_stored = !stored_account_key.empty() || !stored_data_key.empty();
      const bool replaces =
          keys_stored && (reply.account_key != stored_account_key || reply.data_key != stored_data_key);
      if (!show_confirm_box(link_sign_in_question(account_named_in(reply), replaces), switch_account_caption)) {
        debug_log::write(replaces ? "[User Action][ui::on_activate] User kept the stored sign-in."
                                  : "[User Action][ui::on_activate] User declined the sign-in by link.",
                         LOG_USER_INTERFACE);
        return;
      }
      config* settings = cfg;
      link_sign_in_.start(
          [settings, reply, replaces](const std::atomic<bool>&) { return store_keys(*settings, reply, replaces); });
      return;
    }
    case step::stage::keys_stored:
      open_after_activation_page(*this, reply.after_activation_path);
      install_key_injection_script();
      WebviewCacheManager::resetAssistantCacheToBundled();
      link_sign_in_.start([](const std::atomic<bool>&) {
        step refreshed;
        refreshed.reached = step::stage::page_refreshed;
        try {
          refreshed.page_cached = WebviewCacheManager::refreshLocalAssistantCache();
        } catch (const std::exception& e) {
          debug_log::write(std::string("[ui::on_activate] The page refresh failed: ") + e.what(), LOG_ERRORS);
        }
        return refreshed;
      });
      return;
    case step::stage::page_refreshed:
      debug_log::write(
          std::string("[ui::on_activate] successfully cached qvx webview: ") + (taken->page_cached ? "true" : "false"),
          LOG_INTERFACE_NETWORK);
      // A successful refresh queues its own reload.
      if (!taken->page_cached) queue_reload(*this);
      on_activated();
      // The service confirms the new keys for this run on the pulling thread,
      // now rather than at its next pass; this thread does not wait for it.
      if (const auto running = windows_daemon::existing()) running->wake_pulling();
      return;
    case step::stage::none:
      return;
  }
}

void ui::on_sign_out() {
  if (strict_focus_locked(focus_snapshot_of(*cfg))) {
    on_strict_focus_refused("log out");
    return;
  }
  if (sign_out_under_way()) {
    debug_log::write("[ui::on_sign_out] A sign-out is under way already.", LOG_USER_INTERFACE);
    return;
  }
  debug_log::write("[User Action][ui::on_sign_out] User chose to sign out.", LOG_ERRORS);
  hide_assistant_window();
  // What was recorded so far goes to the account while its keys are set, on
  // a worker (it waits for a pass the pushing thread has under way, and then
  // for every file); a later tick forgets the account. A service out of
  // reach, or a folder that cannot be read, does not keep the user signed in.
  std::shared_ptr<windows_daemon> daemon = windows_daemon::instance();
  sign_out_pass_.start([daemon](const std::atomic<bool>&) {
    try {
      daemon->pusher().shove();
    } catch (const std::exception& e) {
      debug_log::write(std::string("[ui::on_sign_out] The upload pass failed: ") + e.what(), LOG_ERRORS);
    } catch (...) {
      debug_log::write("[ui::on_sign_out] The upload pass failed", LOG_ERRORS);
    }
    return true;
  });
}

bool ui::sign_out_under_way() const { return sign_out_pass_.busy(); }

void ui::forget_account() {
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
}

void ui::finish_sign_out() {
  if (!sign_out_pass_.take_result()) return;
  forget_account();
  install_key_injection_script();
  before_assistant_cache_reset();
  WebviewCacheManager::resetAssistantCacheToBundled();
  after_assistant_cache_reset();
  queue_reload(*this);
  show_assistant_window();
  // A quit the user chose meanwhile follows now.
  if (std::exchange(quit_after_sign_out_, false)) on_quit();
}

void ui::check_for_updates(bool forced) {
  show_finished_update_check();
  cfg->update_check_requested.set(false);
  const qv::time_point now = qv::now();
  if (!forced && (!cfg->check_updates.get() || !(cfg->last_update_check.get() < now - update_check_interval))) return;
  start_update_check(forced, false);
}

void ui::check_for_updates_for_page() { start_update_check(false, true); }

bool ui::update_check_under_way() const { return update_check_.busy(); }

void ui::start_update_check(bool tray_asked, bool page_asked) {
  // Before the request: a failed check also waits a week, unless forced.
  cfg->last_update_check.set(qv::now());
  cfg->save();
  // Whoever asked is answered when the check ends, also the one under way.
  update_answer_tray_ = update_answer_tray_ || tray_asked;
  update_answer_page_ = update_answer_page_ || page_asked;
  const bool started = update_check_.start([](const std::atomic<bool>&) -> std::optional<API::client_version> {
    try {
      const API::client_version released = API::get_released_client_version();
      debug_log::write("[ui:check_for_updates] latest version = " + version_text(released), LOG_INTERFACE_NETWORK);
      return released;
    } catch (const QVCore::Network::Exception&) {
      debug_log::write("[ui::check_for_updates] Caught QVCore::Network::Exception", LOG_SERVICE_ERRORS);
      return std::nullopt;
    }
  });
  if (!started) debug_log::write("[ui:check_for_updates] the last update check is still under way", LOG_USER_INTERFACE);
}

void ui::show_finished_update_check() {
  std::optional<std::optional<API::client_version>> finished = update_check_.take_result();
  if (!finished) return;
  const bool tray_asked = std::exchange(update_answer_tray_, false);
  const bool page_asked = std::exchange(update_answer_page_, false);
  const std::optional<API::client_version>& released = *finished;
  if (!released) {
    cfg->status_message.set(get_text_for_key("status_error_invalid_response"));
    cfg->status_error.set(1);
    if (page_asked) answer_update_check_to_page("failed");
    if (tray_asked)
      show_message_box("Quorvel couldn't check for updates. Please check your internet connection and try again.",
                       "Quorvel Update Check");
    return;
  }
  const bool newer = is_newer_version(*released, own_client_version());
  if (page_asked) answer_update_check_to_page(newer ? "update_available" : "up_to_date");
  // A newer release is offered whoever asked; the shell asks the user first.
  if (newer)
    show_update_check_result(true);
  else if (tray_asked)
    show_update_check_result(false);
}

void ui::answer_update_check_to_page(const std::string& outcome) {
  send_javascript("if (QVX.client.updateCheckResult) { QVX.client.updateCheckResult(" + script_string(outcome) +
                  "); }");
}

void ui::end_interface_tasks() {
  update_check_.end();
  // The pass ends under the old keys; a sign-out the user chose still
  // forgets the account when the interface goes before a tick took it.
  sign_out_pass_.end();
  if (sign_out_pass_.take_result()) {
    forget_account();
    WebviewCacheManager::resetAssistantCacheToBundled();
  }
}

}  // namespace qv

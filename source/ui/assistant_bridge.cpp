// The assistant bridge: checking, reading and carrying out the page's messages.
#include "ui/assistant_bridge.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/detail/site_address.h"
#include "core/service_urls.h"
#include "core/time_point.h"
#include "core/version.h"
#include "network/api_block_list.h"
#include "network/exception.h"
#include "tracking/focus_manager.h"
#include "tracking/puller.h"
#include "ui/assistant_page_address.h"
#include "ui/logging_status.h"
#include "ui/page_message.h"
#include "ui/steady_ms.h"
#include "ui/ui.h"
#include "ui/webview_cache_manager.h"

namespace Quorvel::UI {
namespace {

using nlohmann::json;
using qv::page_event;
namespace page = qv::page;

// Whole messages and document addresses are written only at this level:
// they carry what the page opens (a meeting's passcode, a reset token) and
// what it posts to the service, and the default log goes to support.
constexpr log_level whole_message_level = LOG_USER_INTERFACE;

void log_web_message(const std::string& text, log_level level = LOG_ERRORS) {
  debug_log::write("[windows_ui]ASSISTANT: " + text, level);
}

std::string size_of(std::string_view text) { return std::to_string(text.size()) + " bytes"; }

// An address as the default log shows it: its scheme and host.
std::string host_of(std::string_view address) {
  const qv::detail::site_address site = qv::detail::read_site_address(address);
  return site.scheme.empty() ? site.host : site.scheme + "://" + site.host;
}

// FocusManager counts in int seconds: a length past that range is cut to it.
int session_seconds(std::int64_t minutes) {
  constexpr std::int64_t most_minutes = INT32_MAX / 60;
  return static_cast<int>(std::min(minutes, most_minutes) * 60);
}

bool is_event(const json& message, std::string_view name) {
  if (!message.is_object()) return false;
  const auto event = message.find("event");
  return event != message.end() && event->is_string() && event->get_ref<const std::string&>() == name;
}

// A message as the default log shows it: the event's name (the table's
// names only: any other is the page's text), the message's size and, for
// an address the page opens, its host.
std::string summary_of(const json& message, std::string_view text) {
  std::string name = "[unrecognized event]";
  if (message.is_object()) {
    const auto event = message.find("event");
    if (event != message.end() && event->is_string()) {
      const std::string& given = event->get_ref<const std::string&>();
      if (qv::page_event_named(given) || given == "resize_frame_ready") name = given;
    }
  }
  std::string line = name + " (" + size_of(text) + ")";
  if (is_event(message, "open_url")) {
    const auto url = message.find("url");
    if (url != message.end() && url->is_string()) line += ": " + host_of(url->get_ref<const std::string&>());
  }
  return line;
}

// One line per message: whole where the configuration asks for it,
// otherwise its summary in the default log.
void log_page_message(const json& message, std::string_view text) {
  if (debug_log::enabled(whole_message_level))
    log_web_message(qv::text_for_log(text), whole_message_level);
  else
    log_web_message(summary_of(message, text));
}

}  // namespace

Assistant::Assistant(qv::ui& shell, resize_acknowledged on_resize_ack)
    : shell_(shell), on_resize_ack_(std::move(on_resize_ack)) {}

Assistant::~Assistant() = default;

void Assistant::on_web_message_received(std::string_view message_json, std::string_view source) noexcept {
  try {
    debug_log::write("[windows_ui]ASSISTANT: WebMessageReceived", LOG_ERRORS);
    // Only the cached page speaks for the user: not a page it links to, an
    // error page or anything else the web view may come to show.
    if (!qv::is_address_of_page(source, qv::assistant_page_url())) {
      const std::string line =
          "dropped a message (" + size_of(message_json) + ") from a document that is not the assistant page: ";
      if (debug_log::enabled(whole_message_level))
        log_web_message(line + qv::text_for_log(qv::document_address_of(source)), whole_message_level);
      else
        log_web_message(line + qv::text_for_log(host_of(source)));
      return;
    }
    qv::web_message_text read = qv::parse_web_message(message_json);
    // Neither the text nor the parser's account of it (which quotes it) is
    // logged: a broken message may still carry the proxy password.
    switch (read.problem) {
      case qv::web_message_text::fault::too_long:
        log_web_message("dropped a message longer than " + std::to_string(qv::max_page_message_bytes) + " bytes (" +
                        size_of(message_json) + ")");
        return;
      case qv::web_message_text::fault::not_json:
        log_web_message("dropped a message that is not JSON (" + size_of(message_json) + ")");
        return;
      case qv::web_message_text::fault::too_deep:
        log_web_message("dropped a message nested deeper than " + std::to_string(qv::max_page_message_depth) +
                        " levels (" + size_of(message_json) + ")");
        return;
      case qv::web_message_text::fault::none:
        break;
    }
    json& message = read.document;
    // The proxy settings carry the proxy password.
    if (!is_event(message, "set_proxy_settings")) log_page_message(message, message_json);
    if (is_event(message, "resize_frame_ready")) {
      const std::optional<qv::resize_ack> ack = qv::read_resize_ack(message);
      if (!ack)
        log_web_message("resize_frame_ready whose width or height is no number; ignored");
      else if (on_resize_ack_)
        on_resize_ack_(ack->width, ack->height);
      return;
    }
    on_respond_to_webview_events(shell_.assistant_ready, std::move(message));
  } catch (const std::exception& e) {
    log_web_message(std::string("Caught std::exception while handling a web message: ") + e.what());
  } catch (...) {
    log_web_message("Caught unknown exception while handling a web message");
  }
}

void Assistant::on_respond_to_webview_events(bool& assistant_ready, json message) {
  try {
    const qv::page_message read = qv::read_page_message(message);
    std::visit([&](const auto& m) { act(assistant_ready, m); }, read);
    // Whatever a command did (or was refused), the next tick tells the page
    // what it may offer now; the page's size reports are no commands.
    if (!std::holds_alternative<page::size>(read)) shell_.sent_page_state.clear();
  } catch (const json::exception& e) {
    debug_log::write(
        std::string("[Quorvel::UI::Assistant::on_respond_to_webview_events] Caught nlohmann::json::exception: ") +
            e.what(),
        LOG_SERVICE_ERRORS);
  }
}

void Assistant::act(bool&, const page::ignored& message) {
  if (!message.line.empty()) debug_log::write(message.line, message.level);
}

void Assistant::act(bool& assistant_ready, const page::plain& message) {
  config& cfg = *shell_.cfg;
  switch (message.event) {
    case page_event::assistant_ready:
      assistant_ready = true;
      qv::ui::send_javascript("QVX.client.clientVersion(" + qv::script_string(qv::version) + ");");
      // The next tick sends the status and the logging state again: a
      // reloaded page starts without them.
      shell_.sent_logging_state.clear();
      shell_.shown_status.clear();
      qv::ui::send_focus_end_notify_setting();
      qv::ui::send_strict_focus_setting();
      pull_state_for_page();
      break;
    case page_event::open_help:
      shell_.open_help_info();
      break;
    case page_event::unpause:
      shell_.on_end_pause();
      break;
    case page_event::start_schedule_override:
      shell_.on_start_logging_schedule_override();
      break;
    case page_event::end_schedule_override:
      debug_log::write("[ui:on_end_logging_schedule_override] Returning to the logging schedule.", LOG_ERRORS);
      cfg.logging_schedule_override_until.set(qv::now() - qv::seconds(1));
      cfg.save();
      break;
    case page_event::update_cached_file:
      tasks_.post("update_cached_file", [](const std::atomic<bool>&) {
        const bool cached = WebviewCacheManager::refreshLocalAssistantCache();
        debug_log::write(std::string("[Assistant::on_respond_to_webview_events] successfully cached qvx webview: ") +
                             (cached ? "true" : "false"),
                         LOG_INTERFACE_NETWORK);
      });
      break;
    case page_event::login_clicked:
      shell_.ux_open_url(activation_page_url());
      break;
    case page_event::check_version:
      // The tray's check: versions compared on a worker, a newer one offered
      // to the user, and the page told either way.
      shell_.check_for_updates_for_page();
      break;
    case page_event::quit:
      shell_.on_quit();
      break;
    case page_event::feed_read:
      cfg.web_notifications_unread.set(false);
      break;
    case page_event::check_global_state:
      pull_state_for_page();
      break;
    case page_event::close_assistant_window:
      shell_.hide_assistant_window();
      break;
    case page_event::sign_out:
      shell_.on_sign_out();
      break;
    default:  // open_settings, detach_window
      break;
  }
}

void Assistant::act(bool&, const page::pause& message) {
  if (message.minutes)
    shell_.on_start_pause(*message.minutes);
  else
    shell_.on_start_pause_until_tomorrow();
}

void Assistant::act(bool&, const page::start_session& message) {
  const std::int64_t minutes = qv::page_session_minutes(message.duration, message.in_seconds);
  if (minutes > 0) {
    // The start is announced by a sound only (the page shows it).
    shell_.page_session_request_ms = qv::steady_ms();
    FocusManager::instance().startSession(session_seconds(minutes), message.options,
                                          &qv::ui::push_global_state_to_page);
    return;
  }
  if (shell_.is_stop_refused()) {
    shell_.on_strict_focus_refused("stop it");
    // The page gets the running session back.
    pull_state_for_page();
    return;
  }
  shell_.on_user_ended_session();
  FocusManager::instance().stopSession();
}

void Assistant::act(bool&, const page::proxy_settings& message) {
  config& cfg = *shell_.cfg;
  cfg.proxy_server.set(message.server);
  cfg.proxy_port.set(message.port);
  cfg.proxy_username.set(message.username);
  cfg.proxy_password_hash.set(message.password);
  cfg.save();
  qv::ui::send_javascript(message.callback + "(true);");
}

void Assistant::act(bool&, const page::open_url& message) {
  // The shell decides which addresses it opens.
  shell_.ux_open_url(message.url);
}

void Assistant::act(bool&, const page::ajax_post& message) {
  tasks_.post("ajax_post", [request = message](const std::atomic<bool>& stopping) { ajax_post(request, stopping); });
}

void Assistant::act(bool&, const page::flag& message) {
  config& cfg = *shell_.cfg;
  switch (message.event) {
    case page_event::sounds_toggle:
      cfg.ui_sounds_on.set(message.on);
      cfg.save();
      // The page-data script carries the setting.
      shell_.install_key_injection_script();
      break;
    case page_event::focus_end_notify_toggle:
      cfg.focus_end_notify.set(message.on);
      cfg.save();
      qv::ui::send_focus_end_notify_setting();
      break;
    case page_event::strict_focus_toggle:
      shell_.on_strict_focus_toggle(message.on);
      break;
    case page_event::set_always_on_top:
      cfg.assistant_always_on_top.set(message.on);
      cfg.save();
      shell_.set_assistant_always_on_top(message.on);
      break;
    case page_event::set_dark_mode:
      shell_.set_assistant_dark_mode(message.on);  // not saved
      break;
    default:
      break;
  }
}

void Assistant::act(bool&, const page::size& message) {
  if (message.event == page_event::wrapper_height_changed)
    shell_.set_assistant_height(message.css_pixels);
  else
    shell_.set_assistant_width(message.css_pixels);
}

void Assistant::pull_state_for_page() {
  // A puller of its own: the pull keeps no state, and the daemon's may be
  // busy on the pulling thread.
  tasks_.post("pull_and_queue_user_global_state",
              [](const std::atomic<bool>&) { qv::puller(config::instance()).pull_and_queue_user_global_state(); });
}

void Assistant::ajax_post(const page::ajax_post& request, const std::atomic<bool>& stopping) {
  const std::optional<json> body = qv::read_page_request_body(request.params);
  if (!body) {
    debug_log::write("[Quorvel::UI::Assistant::ajax_post] 'params' is not JSON text nested at most " +
                         std::to_string(qv::max_page_request_depth) + " levels (" + size_of(request.params) +
                         "); not sent",
                     LOG_ERRORS);
    return;
  }
  try {
    const json reply =
        QVCore::Network::API::post_webview_ajax_request(config::instance().data_key.get(), request.url, *body);
    const std::string text = reply.dump(-1, ' ', false, json::error_handler_t::replace);
    debug_log::write(
        "[Quorvel::UI::Assistant::ajax_post] reply for " + request.callback + ": " + qv::text_for_log(text),
        LOG_NETWORK);
    qv::ui::send_javascript(request.callback + "(" + text + ");");
    // A request may have changed the user's state (a timer started).
    if (!stopping) qv::puller(config::instance()).pull_and_queue_user_global_state();
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[FocusManager::refreshBlockList] Caught QVCore::Network::Exception: " + e.message,
                     LOG_NETWORK_ERRORS);
  }
}

}  // namespace Quorvel::UI

#include "ui/page_state.h"

#include <string>
#include <string_view>

#include "core/config.h"
#include "network/unread_notifications.h"
#include "ui/ui.h"

namespace qv {
namespace {

using nlohmann::json;

// Only an https address is offered as a link; the shell checks it again.
std::string https_or_empty(const std::string& address) {
  constexpr std::string_view scheme = "https://";
  return address.size() > scheme.size() && address.compare(0, scheme.size(), scheme) == 0 ? address : std::string();
}

json notifications_of(const std::vector<QVCore::Network::API::web_notification>& unread) {
  json list = json::array();
  for (const auto& n : unread) {
    if (list.size() >= most_page_notifications) break;
    list.push_back({{"id", n.id},
                    {"title", n.subject},
                    {"body", n.body},
                    {"time", n.meeting ? n.meeting->first : std::string()},
                    {"url", n.meeting ? https_or_empty(n.meeting->second) : std::string()}});
  }
  return list;
}

}  // namespace

json page_state(const config& cfg, const focus_snapshot& facts,
                const std::vector<QVCore::Network::API::web_notification>& unread) {
  const tray_menu_model menu = tray_menu_model_of(facts);
  const bool timer = menu.show_stop_timer;
  return {
      {"signed_in", facts.activated},
      {"dashboard", menu.show_dashboard && cfg.goto_dashboard_allowed.get()},
      {"focus_start", menu.show_start_focus_session && cfg.focused_time_allowed.get()},
      {"focus_start_enabled", menu.start_focus_session_enabled},
      {"focus_stop", menu.show_stop_focus_session || timer},
      {"focus_stop_enabled", timer ? menu.stop_timer_enabled : menu.stop_focus_session_enabled},
      {"is_timer", timer},
      {"pause", menu.show_pause},
      {"pause_enabled", menu.pause_enabled},
      {"unpause", menu.show_unpause},
      {"strict_focus", menu.show_strict_focus},
      {"strict_focus_on", menu.strict_focus_on},
      {"strict_focus_enabled", menu.strict_focus_enabled},
      {"sign_in", menu.show_log_in},
      {"sign_out", menu.show_log_out},
      {"sign_out_enabled", menu.log_out_enabled},
      // The tray always shows Quit; the administrator may forbid it.
      {"quit", cfg.quitting_allowed.get()},
      {"quit_enabled", menu.quit_enabled},
      {"always_on_top", cfg.assistant_always_on_top.get()},
      {"notifications",
       facts.activated && cfg.web_notifications_unread.get() ? notifications_of(unread) : json::array()},
  };
}

void ui::send_page_state_if_needed() {
  if (!assistant_ready) {
    sent_page_state.clear();
    return;
  }
  std::string text = page_state(*cfg, focus_snapshot_of(*cfg), kept_unread_web_notifications())
                         .dump(-1, ' ', false, json::error_handler_t::replace);
  if (text == sent_page_state) return;
  sent_page_state = std::move(text);
  // Run at once on this thread, not queued: the queue keeps six scripts and
  // takes one a tick, and the state must neither push one out nor be lost.
  send_javascript_to_assistant_webview("if (QVX.client.setPageState) { QVX.client.setPageState(" + sent_page_state +
                                       "); }");
}

}  // namespace qv

// The operations of the assistant's web view, which this shell does not have
// yet: each does what it can without it (the window's own visibility) and
// logs what it drops. The interface runs without the page.
#include <string>

#include "core/debug_log.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

void dropped(const char* operation) {
  log_ui(std::string("[windows_ui]") + operation + ": the assistant page is not part of this shell; dropped");
}

}  // namespace

void windows_ui::send_javascript_to_assistant_webview(const std::string& script) {
  log_ui("[windows_ui:ASSISTANT]send_javascript_to_assistant_webview: " + script);
  log_ui("[windows_ui]ASSISTANT: webViewWindow is null");
}

void windows_ui::install_key_injection_script() {}  // without a web view there is nothing to register

void windows_ui::show_assistant_window() {
  log_ui("[windows_ui]show_assistant_window... Clicked.");
  dropped("show_assistant_window");
}

void windows_ui::show_setup_window() {
  log_ui("[windows_ui]show_setup_window -> assistant");
  show_assistant_window();
}

void windows_ui::hide_assistant_window() {
  if (has_assistant_window()) ShowWindow(_hwnd_assistant, SW_HIDE);
}

bool windows_ui::is_assistant_window_visible() { return has_assistant_window() && IsWindowVisible(_hwnd_assistant); }

void windows_ui::set_assistant_always_on_top(bool /*on_top*/) { dropped("set_assistant_always_on_top"); }
void windows_ui::set_assistant_height(int /*css_pixels*/) { dropped("set_assistant_height"); }
void windows_ui::set_assistant_width(int /*css_pixels*/) { dropped("set_assistant_width"); }
void windows_ui::set_assistant_dark_mode(bool /*dark*/) { dropped("set_assistant_dark_mode"); }

void windows_ui::reload_assistant_window() {
  log_ui("[windows_ui]ASSISTANT: reload assistant window");
  log_ui("[windows_ui]ASSISTANT: still nullptr");
}

void windows_ui::start_webview2(HWND /*window*/) {
  mark_initialized_without_page("the assistant page is not part of this shell");
}

void windows_ui::ping_webview() {
  log_ui("[windows_ui:ping_webview]ASSISTANT");
  log_ui("[windows_ui:ping_webview]ASSISTANT: webViewWindow is null");
}

void windows_ui::show_load_error_page() {
  debug_log::write("[windows_ui]ASSISTANT: showing load error page", LOG_NETWORK | LOG_USER_INTERFACE);
  log_ui("[windows_ui]ASSISTANT: cannot show load error, _webviewWindow is null");
}

}  // namespace qv

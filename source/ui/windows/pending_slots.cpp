// The operations of the assistant's web view and of the troubleshooting
// dialog, which this shell does not have yet: each does what it can without
// them (the window's own visibility, the support text) and logs what it
// drops. The interface runs without the page.
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

void dropped(const char* operation) {
  log_ui(std::string("[windows_ui]") + operation + ": the assistant page is not part of this shell; dropped");
}

void dropped_field(const char* operation) {
  log_ui(std::string("[windows_ui]") + operation + ": the troubleshooting dialog is not part of this shell; dropped");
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

void windows_ui::open_help_info() { dropped_field("open_help_info"); }

bool windows_ui::is_help_window_visible() { return false; }

void windows_ui::set_help_debug_log_location(const std::string&) { dropped_field("set_help_debug_log_location"); }
void windows_ui::set_help_idle_time(int) { dropped_field("set_help_idle_time"); }
void windows_ui::set_help_os_username(const std::string&) { dropped_field("set_help_os_username"); }
void windows_ui::set_help_machine_name(const std::string&) { dropped_field("set_help_machine_name"); }
void windows_ui::set_help_application_name(const std::string&) { dropped_field("set_help_application_name"); }
void windows_ui::set_help_application_version(const std::string&) { dropped_field("set_help_application_version"); }
void windows_ui::set_help_window_title(const std::string&) { dropped_field("set_help_window_title"); }
void windows_ui::set_help_extended_info(const std::string&) { dropped_field("set_help_extended_info"); }
void windows_ui::set_help_url_source(const std::string&) { dropped_field("set_help_url_source"); }
void windows_ui::set_help_ssl_status(const std::string&) { dropped_field("set_help_ssl_status"); }

// Without the dialog's check boxes, each answers the level as it is, so a
// reading changes nothing.
bool windows_ui::is_log_errors_checked() { return cfg->debug_log_level.get() & LOG_ERRORS; }
bool windows_ui::is_log_warnings_checked() { return cfg->debug_log_level.get() & LOG_WARNINGS; }
bool windows_ui::is_log_scan_information_checked() { return cfg->debug_log_level.get() & LOG_SCAN_INFORMATION; }
bool windows_ui::is_log_debug_statements_checked() { return cfg->debug_log_level.get() & LOG_DEBUG_STATEMENTS; }
bool windows_ui::is_log_cdtor_checked() { return cfg->debug_log_level.get() & LOG_CDTOR; }
bool windows_ui::is_log_user_interface_checked() { return cfg->debug_log_level.get() & LOG_USER_INTERFACE; }
bool windows_ui::is_log_network_checked() { return cfg->debug_log_level.get() & LOG_NETWORK; }
bool windows_ui::is_log_service_checked() { return cfg->debug_log_level.get() & LOG_SERVICE; }
bool windows_ui::is_log_url_capturing_checked() { return cfg->debug_log_level.get() & LOG_URL_CAPTURING; }
bool windows_ui::is_log_user_1_checked() { return cfg->debug_log_level.get() & LOG_USER_1; }
bool windows_ui::is_log_user_2_checked() { return cfg->debug_log_level.get() & LOG_USER_2; }
bool windows_ui::is_log_user_3_checked() { return cfg->debug_log_level.get() & LOG_USER_3; }
bool windows_ui::is_log_user_4_checked() { return cfg->debug_log_level.get() & LOG_USER_4; }

void windows_ui::set_log_errors_checked(bool) {}
void windows_ui::set_log_warnings_checked(bool) {}
void windows_ui::set_log_scan_information_checked(bool) {}
void windows_ui::set_log_debug_statements_checked(bool) {}
void windows_ui::set_log_cdtor_checked(bool) {}
void windows_ui::set_log_user_interface_checked(bool) {}
void windows_ui::set_log_network_checked(bool) {}
void windows_ui::set_log_service_checked(bool) {}
void windows_ui::set_log_url_capturing_checked(bool) {}
void windows_ui::set_log_user_1_checked(bool) {}
void windows_ui::set_log_user_2_checked(bool) {}
void windows_ui::set_log_user_3_checked(bool) {}
void windows_ui::set_log_user_4_checked(bool) {}

}  // namespace qv

// The troubleshooting dialog's fields and check boxes as the common logic
// fills and reads them. Before the dialog exists they act on no window: the
// setters do nothing and the boxes read unchecked.
#include <stdexcept>
#include <string>

#include "core/debug_log.h"
#include "core/utf.h"
#include "ui/windows/troubleshooting_controls.h"
#include "ui/windows/windows_ui.h"

namespace qv {

void windows_ui::set_help_text(HWND dialog, int id, const std::string& text) {
  if (!dialog) return;
  std::wstring shown;
  try {
    shown = util::utf8_to_wide(text);
  } catch (const std::range_error&) {
    // A title with a lone surrogate comes back as bytes that are not UTF-8;
    // the field stays empty rather than stopping the refresh.
    debug_log::write("[windows_ui:help] the text for control " + std::to_string(id) + " is not UTF-8; left empty",
                     LOG_ERRORS);
  }
  SetDlgItemTextW(dialog, id, shown.c_str());
}

bool windows_ui::is_help_box_checked(int id) {
  return _hwnd_help && SendDlgItemMessageW(_hwnd_help, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void windows_ui::set_help_box_checked(int id, bool checked) {
  if (_hwnd_help) SendDlgItemMessageW(_hwnd_help, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void windows_ui::set_help_info_text(const std::string& text) {
  help_info_text = text;
  set_help_text(_hwnd_help, help_control::support_text, text);
}

bool windows_ui::is_help_window_visible() {
  return _hwnd_help && (GetWindowLongPtrW(_hwnd_help, GWL_STYLE) & WS_VISIBLE) != 0;
}

void windows_ui::set_help_debug_log_location(const std::string& text) {
  set_help_text(_hwnd_help, help_control::debug_log_location, text);
}
void windows_ui::set_help_idle_time(int seconds) {
  set_help_text(_hwnd_help, help_control::idle_time, std::to_string(seconds));
}
void windows_ui::set_help_os_username(const std::string& text) {
  set_help_text(_hwnd_help, help_control::os_username, text);
}
void windows_ui::set_help_machine_name(const std::string& text) {
  set_help_text(_hwnd_help, help_control::machine_name, text);
}
void windows_ui::set_help_application_name(const std::string& text) {
  set_help_text(_hwnd_help, help_control::application_name, text);
}
void windows_ui::set_help_application_version(const std::string& text) {
  set_help_text(_hwnd_help, help_control::application_version, text);
}
void windows_ui::set_help_window_title(const std::string& text) {
  set_help_text(_hwnd_help, help_control::window_title, text);
}
void windows_ui::set_help_extended_info(const std::string& text) {
  set_help_text(_hwnd_help, help_control::extended_info, text);
}
void windows_ui::set_help_url_source(const std::string& text) {
  set_help_text(_hwnd_help, help_control::url_source, text);
}
void windows_ui::set_help_ssl_status(const std::string& text) {
  set_help_text(_hwnd_help, help_control::ssl_status, text);
}

bool windows_ui::is_log_errors_checked() { return is_help_box_checked(help_control::log_errors); }
bool windows_ui::is_log_warnings_checked() { return is_help_box_checked(help_control::log_warnings); }
bool windows_ui::is_log_scan_information_checked() { return is_help_box_checked(help_control::log_scan_information); }
bool windows_ui::is_log_debug_statements_checked() { return is_help_box_checked(help_control::log_debug_statements); }
bool windows_ui::is_log_cdtor_checked() { return is_help_box_checked(help_control::log_cdtor); }
bool windows_ui::is_log_user_interface_checked() { return is_help_box_checked(help_control::log_user_interface); }
bool windows_ui::is_log_network_checked() { return is_help_box_checked(help_control::log_network); }
bool windows_ui::is_log_service_checked() { return is_help_box_checked(help_control::log_service); }
bool windows_ui::is_log_url_capturing_checked() { return is_help_box_checked(help_control::log_url_capturing); }
bool windows_ui::is_log_user_1_checked() { return is_help_box_checked(help_control::log_user_1); }
bool windows_ui::is_log_user_2_checked() { return is_help_box_checked(help_control::log_user_2); }
bool windows_ui::is_log_user_3_checked() { return is_help_box_checked(help_control::log_user_3); }
bool windows_ui::is_log_user_4_checked() { return is_help_box_checked(help_control::log_user_4); }

void windows_ui::set_log_errors_checked(bool on) { set_help_box_checked(help_control::log_errors, on); }
void windows_ui::set_log_warnings_checked(bool on) { set_help_box_checked(help_control::log_warnings, on); }
void windows_ui::set_log_scan_information_checked(bool on) {
  set_help_box_checked(help_control::log_scan_information, on);
}
void windows_ui::set_log_debug_statements_checked(bool on) {
  set_help_box_checked(help_control::log_debug_statements, on);
}
void windows_ui::set_log_cdtor_checked(bool on) { set_help_box_checked(help_control::log_cdtor, on); }
void windows_ui::set_log_user_interface_checked(bool on) { set_help_box_checked(help_control::log_user_interface, on); }
void windows_ui::set_log_network_checked(bool on) { set_help_box_checked(help_control::log_network, on); }
void windows_ui::set_log_service_checked(bool on) { set_help_box_checked(help_control::log_service, on); }
void windows_ui::set_log_url_capturing_checked(bool on) { set_help_box_checked(help_control::log_url_capturing, on); }
void windows_ui::set_log_user_1_checked(bool on) { set_help_box_checked(help_control::log_user_1, on); }
void windows_ui::set_log_user_2_checked(bool on) { set_help_box_checked(help_control::log_user_2, on); }
void windows_ui::set_log_user_3_checked(bool on) { set_help_box_checked(help_control::log_user_3, on); }
void windows_ui::set_log_user_4_checked(bool on) { set_help_box_checked(help_control::log_user_4, on); }

}  // namespace qv

// The operations of the troubleshooting dialog, which this shell does not
// have yet: each does what it can without it (the support text) and logs
// what it drops.
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

void dropped_field(const char* operation) {
  log_ui(std::string("[windows_ui]") + operation + ": the troubleshooting dialog is not part of this shell; dropped");
}

}  // namespace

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

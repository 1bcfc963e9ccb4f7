// The troubleshooting window's thirteen debug-log check boxes and the bits of
// debug_log_level they stand for, in the order of the window's operations.
#pragma once

#include <array>

#include "core/log_level.h"
#include "ui/ui.h"

namespace qv {

struct log_level_box {
  log_level bit;
  bool (ui::*is_checked)();
  void (ui::*set_checked)(bool);
};

inline constexpr std::array<log_level_box, 13> log_level_boxes{{
    {LOG_ERRORS, &ui::is_log_errors_checked, &ui::set_log_errors_checked},
    {LOG_WARNINGS, &ui::is_log_warnings_checked, &ui::set_log_warnings_checked},
    {LOG_SCAN_INFORMATION, &ui::is_log_scan_information_checked, &ui::set_log_scan_information_checked},
    {LOG_DEBUG_STATEMENTS, &ui::is_log_debug_statements_checked, &ui::set_log_debug_statements_checked},
    {LOG_CDTOR, &ui::is_log_cdtor_checked, &ui::set_log_cdtor_checked},
    {LOG_USER_INTERFACE, &ui::is_log_user_interface_checked, &ui::set_log_user_interface_checked},
    {LOG_NETWORK, &ui::is_log_network_checked, &ui::set_log_network_checked},
    {LOG_SERVICE, &ui::is_log_service_checked, &ui::set_log_service_checked},
    {LOG_URL_CAPTURING, &ui::is_log_url_capturing_checked, &ui::set_log_url_capturing_checked},
    {LOG_USER_1, &ui::is_log_user_1_checked, &ui::set_log_user_1_checked},
    {LOG_USER_2, &ui::is_log_user_2_checked, &ui::set_log_user_2_checked},
    {LOG_USER_3, &ui::is_log_user_3_checked, &ui::set_log_user_3_checked},
    {LOG_USER_4, &ui::is_log_user_4_checked, &ui::set_log_user_4_checked},
}};

}  // namespace qv

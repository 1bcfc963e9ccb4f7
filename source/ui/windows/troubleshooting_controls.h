// The troubleshooting dialog's controls by id (dialog resource 118).
#pragma once

namespace qv::help_control {

// Names the ids by which the dialog's code finds its controls and tells which one sent a command.
// Each number must match the dialog resource, or the lookup misses its control.
inline constexpr int contact_support = 1215;
inline constexpr int support_text = 1009;
inline constexpr int send_debug_log = 1041;
inline constexpr int open_config_directory = 1015;
inline constexpr int copy_to_clipboard = 1039;
// These two must stay neighbours in this order: CheckRadioButton takes them as the first and last
// of its group and clears every button between.
inline constexpr int click_opens_assistant = 1232;  // the tray icon's left click
inline constexpr int click_opens_menu = 1233;
inline constexpr int debug_log_location = 1054;
inline constexpr int idle_time = 1216;
inline constexpr int os_username = 1217;
inline constexpr int machine_name = 1219;
inline constexpr int application_name = 1222;
inline constexpr int application_version = 1224;
inline constexpr int window_title = 1225;
inline constexpr int extended_info = 1228;
inline constexpr int url_source = 1231;
inline constexpr int ssl_status = 1230;

// The debug-log check boxes.
inline constexpr int log_errors = 1063;
inline constexpr int log_warnings = 1064;
inline constexpr int log_scan_information = 1056;
inline constexpr int log_debug_statements = 1057;
inline constexpr int log_cdtor = 1065;
inline constexpr int log_user_interface = 1058;
inline constexpr int log_network = 1059;
inline constexpr int log_service = 1060;
// Starts the second run of check box ids. is_log_box() accepts 1060 and 1062 but not 1061, so a
// new box needs an id inside either run or a wider test.
inline constexpr int log_url_capturing = 1062;
inline constexpr int log_user_1 = 1066;
inline constexpr int log_user_2 = 1067;
inline constexpr int log_user_3 = 1068;
inline constexpr int log_user_4 = 1069;

// A debug-log check box's id.
inline constexpr bool is_log_box(int id) { return (id >= 1056 && id <= 1060) || (id >= 1062 && id <= 1069); }

}  // namespace qv::help_control

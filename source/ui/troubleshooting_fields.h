// The troubleshooting window's fields: on each tick while the window is
// visible, the idle time, the application in front with its version, title,
// page address and how that address was found, the user and machine names
// and the debug log's place; every 10th such tick a connection test off the
// interface thread. The members of qv::ui that do it are defined in
// troubleshooting_fields.cpp.
#pragma once

#include <string_view>

namespace qv {

// The client's own process is in front (the user is looking at its window):
// the fields then keep describing the application used before.
bool is_client_process(std::string_view process_name);

// What the user is told once the window's debug-log upload has finished.
inline constexpr char debug_log_sent_text[] = "Debug log was successfully received by the server.";
inline constexpr char debug_log_not_sent_text[] =
    "There was a problem sending the debug log server. The location of the debug log is displayed on the "
    "diagnostics window. You can attach the file to a support ticket.";

}  // namespace qv

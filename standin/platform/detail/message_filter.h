// The message filter of an elevated process, for the shell's messages: they
// come from a process at a lower integrity level.
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {
// Messages below WM_USER always pass; others only when the process is not
// elevated or its filter or the window's lets them through.
bool reaches_from_lower_integrity(HWND window, UINT message);
void reset_message_filter();
}  // namespace platform::detail

// What other parts of the stand-in need of the window model, without going
// through the calls (and their injected failures).
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {
HWND foreground_window();
bool window_exists(HWND window);
bool is_own_window(HWND window);  // one of the program's
}  // namespace platform::detail

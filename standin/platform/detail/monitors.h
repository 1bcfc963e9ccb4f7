// The monitors as the rest of the stand-in needs them: the DPI and work
// area a window's place gives it, without the window table's lock.
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {

// For a top-level window's screen rectangle, by the process's awareness.
UINT dpi_for_rect(const RECT& rect);
RECT work_area_for_rect(const RECT& rect);
RECT primary_work_area();
// Takes the window table's lock; 96 for anything but a window.
UINT window_dpi(HWND window);

}  // namespace platform::detail

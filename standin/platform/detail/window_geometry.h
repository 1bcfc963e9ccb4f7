// The stand-in's screen and window frames, shared by the calls that place
// and size windows and make dialogs.
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {

// One monitor of 1920 x 1080 at 96 DPI; the taskbar takes the bottom 40.
inline constexpr RECT screen_rect{0, 0, 1920, 1080};
inline constexpr RECT work_area{0, 0, 1920, 1040};

// What the frame adds on each side of the client area.
RECT frame_insets(DWORD style, DWORD ex_style, bool menu, UINT dpi);

}  // namespace platform::detail

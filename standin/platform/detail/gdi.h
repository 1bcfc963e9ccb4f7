// What the system's own drawing needs of the GDI objects: the dialog
// manager filling a dialog's background, without the program's calls (and
// their injected failures).
#pragma once

#include <optional>

#include "platform/gdi.h"

namespace platform::detail {
// The colour of a live brush.
std::optional<COLORREF> brush_color(HBRUSH brush);
// Records a fill as FillRect does; false for an unknown context.
bool fill_color(HDC dc, const RECT& rect, COLORREF color);
// The colour of the system's dialog face (COLOR_3DFACE).
inline constexpr COLORREF dialog_face = RGB(0xF0, 0xF0, 0xF0);
}  // namespace platform::detail

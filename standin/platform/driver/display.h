// The display: the monitors (places, work areas, DPI) and moving a window
// onto another one, what the program drew (brushes and fonts alive, the
// fills and colours of a painting), the window manager's attributes
// (DwmSetWindowAttribute, reached through dwmapi.dll) and the system's
// build and libraries that decide which of them exist.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/windows_types.h"

namespace platform::driver {

// ---- Monitors
struct monitor {
  RECT rect;
  RECT work;
  UINT dpi = 96;
};
// The first is the primary. By default one 1920 x 1080 monitor at 96 DPI
// with a work area of 1920 x 1040.
void set_monitors(std::vector<monitor> monitors);
std::vector<monitor> monitors();
// As the user drags a top-level window of the program onto the monitor:
// the same place relative to its work area, WM_MOVE, and, for a
// per-monitor aware process when the DPI differs, WM_DPICHANGED with the
// suggested rectangle (the size scaled), both through the window's queue.
bool move_window_to_monitor(HWND window, std::size_t monitor);

// ---- Drawing
std::size_t live_brushes();  // made and not yet deleted
std::size_t live_fonts();
std::optional<COLORREF> brush_color(HBRUSH brush);  // nullopt: no live brush
struct font_record {
  std::wstring face;
  LONG height;
  LONG weight;
  bool italic;
  bool underline;
  BYTE charset;
  BYTE quality;
};
std::optional<font_record> font_of(HFONT font);

struct painted_fill {
  RECT rect;
  COLORREF color;
};
struct static_colors {
  HWND control;
  int id;
  COLORREF text;
  int background_mode;  // TRANSPARENT or OPAQUE
  COLORREF background;
  std::optional<COLORREF> brush;  // what WM_CTLCOLORSTATIC answered, when a live brush
};
struct painting {
  std::vector<painted_fill> fills;  // WM_ERASEBKGND's
  std::vector<static_colors> controls;
};
// Paints the window as the system does, on the calling thread (which must
// be the window's): WM_ERASEBKGND with a fresh device context, then
// WM_CTLCOLORSTATIC to it for each visible static control. Clears the
// pending invalidation. Nullopt for a window that is not the thread's.
std::optional<painting> paint_window(HWND window);
// A pending InvalidateRect: whether it erases; nullopt when none.
std::optional<bool> invalidated(HWND window);

// ---- The window manager and the system's build
// Windows 11 23H2 (22631) by default. From 18985 the dark title bar is
// attribute 20; from 17763 to before 18985 it is 19; before, neither.
void set_windows_build(DWORD build);
// The system lacks the library from now on ("dwmapi.dll").
void remove_system_library(const std::wstring& file_name);
int system_library_loads(const std::wstring& file_name);

struct dwm_call {
  HWND window;
  DWORD attribute;
  DWORD value;  // the 4-byte value passed
  DWORD size;
  HRESULT result;
};
std::vector<dwm_call> dwm_calls();
// The value the window's attribute was last set to.
std::optional<DWORD> window_attribute(HWND window, DWORD attribute);

}  // namespace platform::driver

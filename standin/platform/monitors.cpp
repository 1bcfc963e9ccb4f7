/*
 * Keeps a list of monitors, the first being the primary, and answers from it which monitor a
 * window, point or rectangle belongs to, with what work area and DPI. Most questions come down to
 * monitor_for, which picks by overlap and then by flag or distance. DPI answers also depend on the
 * process's awareness. Window rectangles come from the desktop's table under its own mutex, which
 * is released before the display's is taken, so the two locks are not nested.
 */
#include "platform/monitors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/detail/message_queues.h"
#include "platform/detail/monitors.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/window_geometry.h"
#include "platform/detail/window_table.h"
#include "platform/driver.h"
#include "platform/last_error.h"
#include "platform/program_setup.h"

namespace {

using platform::driver::monitor;

// The list must not become empty, since callers use front() and index 0 without a test. It starts
// with one monitor, and set_monitors refuses an empty list.
struct display {
  std::mutex mutex;
  std::vector<monitor> monitors{{platform::detail::screen_rect, platform::detail::work_area, 96}};
};

display& the_display() {
  static display d;
  return d;
}

constexpr std::uintptr_t handle_base = 0x650000;

// Handles are numbers made from positions: the primary is 0x650010, the next 0x650020. After
// set_monitors an old handle means whatever is now at that position.
HMONITOR handle_of(std::size_t index) { return reinterpret_cast<HMONITOR>(handle_base + 0x10 * (index + 1)); }

// Undoes handle_of: 0x650020 gives 1, while 0x650018 is refused as no multiple of 0x10. The base
// itself is refused too, which keeps the subtraction of 1 from wrapping. A position past the end
// gives nothing.
std::optional<std::size_t> index_of(HMONITOR monitor_handle, std::size_t count) {
  const auto value = reinterpret_cast<std::uintptr_t>(monitor_handle);
  if (value <= handle_base || (value - handle_base) % 0x10 != 0) return std::nullopt;
  const std::size_t index = (value - handle_base) / 0x10 - 1;
  if (index >= count) return std::nullopt;
  return index;
}

// The shared area. Rectangles that only touch share 0, and a negative width or height is caught
// before two of them could multiply to a positive area.
LONG overlap(const RECT& a, const RECT& b) {
  const LONG width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const LONG height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// Adds the horizontal and the vertical gap rather than measuring a straight line. A rectangle
// ending 30 to the left of the other and 20 above it is 50 away; where the two overlap or touch on
// an axis, that axis adds 0.
LONG distance(const RECT& a, const RECT& b) {
  const LONG dx = std::max<LONG>({0, b.left - a.right, a.left - b.right});
  const LONG dy = std::max<LONG>({0, b.top - a.bottom, a.top - b.bottom});
  return dx + dy;
}

// Under the display's lock: the monitor the rectangle overlaps most, else
// by the flag.
std::optional<std::size_t> monitor_for(const std::vector<monitor>& monitors, const RECT& rect, DWORD flags) {
  std::optional<std::size_t> best;
  LONG most = 0;
  // Only a larger area replaces the best, so on a tie the earlier monitor wins, and one with no
  // overlap is not chosen here.
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (const LONG shared = overlap(rect, monitors[i].rect); shared > most) {
      most = shared;
      best = i;
    }
  // The flags matter only when the rectangle is on no monitor at all.
  if (best) return best;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return 0;
  if (flags != MONITOR_DEFAULTTONEAREST) return std::nullopt;
  // With a list that is not empty this way gives an index every time, so callers that pass
  // MONITOR_DEFAULTTONEAREST use the result without a test.
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < monitors.size(); ++i)
    if (distance(rect, monitors[i].rect) < distance(rect, monitors[nearest].rect)) nearest = i;
  return nearest;
}

enum class awareness { unaware, system, per_monitor };

// A process that has set no awareness, or one not listed here, counts as unaware. Both per-monitor
// contexts are treated alike.
awareness process_awareness() {
  const auto context = platform::driver::dpi_awareness();
  if (!context) return awareness::unaware;
  if (*context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE || *context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
    return awareness::per_monitor;
  if (*context == DPI_AWARENESS_CONTEXT_SYSTEM_AWARE) return awareness::system;
  return awareness::unaware;
}

// The screen rectangle of the window's top-level window (other
// applications' windows count as on the primary monitor).
std::optional<RECT> top_level_rect(HWND window) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  // Empty only for a window that does not exist. A child window gives the rectangle of its
  // top-level window.
  if (!platform::detail::find_window(d, window)) return std::nullopt;
  const platform::detail::own_window* own = platform::detail::find_own(d, platform::detail::top_level_of(d, window));
  return own ? own->rect : platform::detail::screen_rect;
}

}  // namespace

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  if (platform::detail::take_failure("MonitorFromWindow")) return nullptr;
  // Read before the display's lock is taken, as it takes the desktop's.
  const auto rect = top_level_rect(window);
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  // A window that does not exist gets the primary monitor unless the flag asks for null.
  if (!rect) return flags == MONITOR_DEFAULTTONULL ? nullptr : handle_of(0);
  const auto index = monitor_for(s.monitors, *rect, flags);
  return index ? handle_of(*index) : nullptr;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  if (platform::detail::take_failure("MonitorFromPoint")) return nullptr;
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  // A point has no area to overlap, so it becomes a rectangle of one pixel. With monitors meeting
  // at x = 1920, the point 1920 belongs to the right one and 1919 to the left.
  const auto index = monitor_for(s.monitors, RECT{point.x, point.y, point.x + 1, point.y + 1}, flags);
  return index ? handle_of(*index) : nullptr;
}

BOOL GetMonitorInfoW(HMONITOR monitor_handle, LPMONITORINFO info) {
  if (auto failure = platform::detail::take_failure("GetMonitorInfoW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  // cbSize tells which of the two structures the caller passed, so it is checked before anything
  // is written.
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  const auto index = index_of(monitor_handle, s.monitors.size());
  if (!index) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = s.monitors[*index].rect;
  info->rcWork = s.monitors[*index].work;
  info->dwFlags = *index == 0 ? MONITORINFOF_PRIMARY : 0;
  // The cast and the write past MONITORINFO are valid only for the larger size. The names count
  // from 1, so the primary is DISPLAY1.
  if (info->cbSize == sizeof(MONITORINFOEXW))
    std::swprintf(static_cast<MONITORINFOEXW*>(info)->szDevice, CCHDEVICENAME, L"\\\\.\\DISPLAY%zu", *index + 1);
  return TRUE;
}

UINT GetDpiForWindow(HWND window) {
  if (platform::detail::take_failure("GetDpiForWindow")) return 0;
  const auto rect = top_level_rect(window);
  if (!rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return platform::detail::dpi_for_rect(*rect);
}

// An unaware process gets the default DPI whatever the monitors have; the others get the
// primary's.
UINT GetDpiForSystem() {
  if (process_awareness() == awareness::unaware) return USER_DEFAULT_SCREEN_DPI;
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  return s.monitors.front().dpi;
}

BOOL SystemParametersInfoW(UINT action, UINT /*parameter*/, PVOID value, UINT /*update*/) {
  if (auto failure = platform::detail::take_failure("SystemParametersInfoW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (action != SPI_GETWORKAREA || !value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(value) = platform::detail::primary_work_area();
  return TRUE;
}

// Rounds to nearest, with halves away from zero: 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. The
// product is made in 64 bits, so it cannot overflow. -1 stands for a zero denominator or a result
// too large for int, but can also be a true result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  std::int64_t quotient = product / denominator;
  const std::int64_t remainder = product % denominator;
  // Rounds when the remainder is at least half the denominator. The direction comes from the signs
  // of the operands, because a quotient of 0 has none: -1 * 1 / 2 must become -1.
  if (2 * (remainder < 0 ? -remainder : remainder) >= (denominator < 0 ? -std::int64_t{denominator} : denominator))
    quotient += (product < 0) == (denominator < 0) ? 1 : -1;
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(quotient);
}

namespace platform::detail {

// A system-aware process gets the primary's DPI wherever the rectangle is; only per-monitor
// awareness looks at its place. The awareness is read before the display's lock is taken.
UINT dpi_for_rect(const RECT& rect) {
  const awareness aware = process_awareness();
  if (aware == awareness::unaware) return USER_DEFAULT_SCREEN_DPI;
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  if (aware == awareness::system) return s.monitors.front().dpi;
  return s.monitors[*monitor_for(s.monitors, rect, MONITOR_DEFAULTTONEAREST)].dpi;
}

// Unlike the DPI, the work area does not depend on the process's awareness.
RECT work_area_for_rect(const RECT& rect) {
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  return s.monitors[*monitor_for(s.monitors, rect, MONITOR_DEFAULTTONEAREST)].work;
}

RECT primary_work_area() {
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  return s.monitors.front().work;
}

// Differs from GetDpiForWindow in giving the default DPI for a window that does not exist, without
// setting the last error.
UINT window_dpi(HWND window) {
  const auto rect = top_level_rect(window);
  return rect ? dpi_for_rect(*rect) : USER_DEFAULT_SCREEN_DPI;
}

void reset_monitors() {
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  s.monitors = {{screen_rect, work_area, 96}};
}

}  // namespace platform::detail

namespace platform::driver {

// An empty list is ignored to keep at least one monitor. Windows are neither moved nor told of the
// change.
void set_monitors(std::vector<monitor> monitors) {
  if (monitors.empty()) return;
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  s.monitors = std::move(monitors);
}

std::vector<monitor> monitors() {
  auto& s = the_display();
  std::lock_guard lock(s.mutex);
  return s.monitors;
}

bool move_window_to_monitor(HWND window, std::size_t index) {
  // Works on a copy, so the display's lock is not held while the desktop's is taken below.
  std::vector<monitor> all = monitors();
  if (index >= all.size()) return false;
  const monitor to = all[index];
  monitor from{};
  RECT moved{};
  {
    auto& d = detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = detail::find_window(d, window);
    // Only this process's top-level windows can be moved, and not message-only ones.
    if (!w || !w->own || w->parent || w->own->message_only) return false;
    RECT& rect = w->own->rect;
    from = all[*monitor_for(all, rect, MONITOR_DEFAULTTONEAREST)];
    // Keeps the window's offset from the corner of the work area, and its size. A left edge at 50
    // on a work area starting at 0 moves to 1970 on one starting at 1920.
    const LONG x = to.work.left + (rect.left - from.work.left);
    const LONG y = to.work.top + (rect.top - from.work.top);
    moved = RECT{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    // rect refers to the window's own record, so this moves the window. It comes before the
    // messages so that a procedure asking for its place gets the new one, and the lock ends here,
    // before they are delivered.
    rect = moved;
  }
  using detail::delivery;
  detail::deliver({delivery::how::system, window, WM_MOVE, 0,
                   MAKELPARAM(static_cast<WORD>(moved.left), static_cast<WORD>(moved.top))});
  // Only a per-monitor aware process is told, and only when the DPI really differs.
  if (process_awareness() == awareness::per_monitor && from.dpi != to.dpi) {
    // The system suggests the same place at the size scaled to the new DPI.
    const auto scale = [&](LONG length) {
      // From 96 to 144 DPI a width of 800 becomes 1200.
      return static_cast<LONG>(MulDiv(length, static_cast<int>(to.dpi), static_cast<int>(from.dpi)));
    };
    // Only a suggestion: the window's stored rectangle keeps its old size unless the procedure
    // changes it.
    const RECT suggested{moved.left, moved.top, moved.left + scale(moved.right - moved.left),
                         moved.top + scale(moved.bottom - moved.top)};
    // lParam points into this buffer. The shared pointer goes along with the delivery, so the
    // delivery can keep the rectangle alive for the procedure to read.
    auto data = std::make_shared<std::vector<BYTE>>(sizeof(RECT));
    std::memcpy(data->data(), &suggested, sizeof suggested);
    detail::deliver({delivery::how::system, window, WM_DPICHANGED,
                     MAKEWPARAM(static_cast<WORD>(to.dpi), static_cast<WORD>(to.dpi)),
                     reinterpret_cast<LPARAM>(data->data()), data});
  }
  return true;
}

}  // namespace platform::driver

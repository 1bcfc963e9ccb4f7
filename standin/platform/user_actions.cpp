// What the user does to the program's windows, for the driver: the title
// bar's buttons, clicks on controls, keys; and the driver's view of them.
#include "platform/cursors.h"
#include "platform/detail/desktop.h"
#include "platform/detail/icons.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/web_view_delivery.h"
#include "platform/detail/window_activation.h"
#include "platform/dialogs.h"
#include "platform/driver.h"
#include "platform/messages.h"
#include "platform/window_state.h"

namespace {

using platform::detail::desktop;

// Input comes from the system, through the window's queue.
bool post_input(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // One hold of the lock covers the lookup and the post, so the window found is still there when
  // the message is queued.
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  return platform::detail::find_own(d, window) && platform::detail::post_locked(d, window, message, wparam, lparam);
}

// A window the user can reach: it and every window above it shown and enabled.
bool reachable(desktop& d, HWND window) {
  // The walk ends at a parent that is null or unknown. An unknown first handle also ends it at
  // once with true, so the caller has to look the window up itself. An enabled button in a
  // disabled dialog passes the first round and fails the second.
  while (auto* w = platform::detail::find_window(d, window)) {
    if (!w->own || !(w->own->style & WS_VISIBLE) || !w->enabled) return false;
    window = w->parent;
  }
  return true;
}

std::optional<WORD> resource_of(HICON icon) {
  if (!icon) return std::nullopt;
  auto info = platform::detail::icon_info_of(icon);
  if (!info) return std::nullopt;
  return info->resource;
}

}  // namespace

namespace platform::driver {

// True means queued, not closed: the window acts on it when its thread takes the message.
bool close_window(HWND window) { return post_input(window, WM_SYSCOMMAND, SC_CLOSE, 0); }
bool minimize_window(HWND window) { return post_input(window, WM_SYSCOMMAND, SC_MINIMIZE, 0); }
// From the taskbar button: the shell brings the window to the front first.
bool restore_window(HWND window) {
  // Tested before bring_to_front, so that a window of another program is not raised before
  // post_input turns it down.
  if (!detail::is_own_window(window)) return false;
  detail::bring_to_front(window, detail::delivery::how::system);
  return post_input(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

bool click_control(HWND control) {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  // The second lookup catches a handle that names no window, for which reachable gives true.
  if (!reachable(d, control) || !detail::find_window(d, control)) return false;
  return detail::post_locked(d, control, BM_CLICK, 0, 0);
}

bool point_over(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  {
    // The lock ends with this block, before WM_SETCURSOR is delivered. The window is looked up
    // here because it may have gone since its rectangle was read.
    auto& d = detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = detail::find_window(d, window);
    if (!w || !w->own) return false;
    d.cursor = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // The system sends it from the input it takes off the thread's queue.
  detail::deliver({detail::delivery::how::system, window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE))});
  return true;
}

// Nothing means the handle is no progress bar of the program's; false means a bar whose marquee is
// off.
std::optional<bool> marquee_running(HWND progress_bar) {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = detail::find_window(d, progress_bar);
  if (!w || !w->own || w->class_name != L"msctls_progress32") return std::nullopt;
  return w->own->marquee;
}

bool press_key(WORD virtual_key) {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* front = detail::find_window(d, d.foreground);
  if (!front || !front->own) return false;
  // The focus of the foreground window's thread comes first, then its active window, then the
  // foreground window itself. Indexing a thread without an entry gives null, which leads on to the
  // next choice.
  HWND target = d.focus[front->tid];
  if (!target) target = d.active[front->tid];
  if (!target) target = d.foreground;
  // The low 1 is the repeat count; the key-up adds bits 30 and 31, for a key that was down and is
  // now released. If the key-down cannot be posted, no key-up follows.
  return detail::post_locked(d, target, WM_KEYDOWN, virtual_key, 1) &&
         detail::post_locked(d, target, WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001u));
}

HWND key_focus() {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* front = detail::find_window(d, d.foreground);
  if (!front || !front->own) return nullptr;
  // Searched with find, so that asking adds no entry for the thread.
  const auto focus = d.focus.find(front->tid);
  return focus == d.focus.end() ? nullptr : focus->second;
}

std::optional<program_window> program_window_of(HWND window) {
  HICON big = nullptr;
  HICON small = nullptr;
  program_window view{};
  {
    // The window's fields are copied under one hold of the lock; the rectangle, visibility and
    // icon resources are asked for after it is let go.
    auto& d = detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = detail::find_window(d, window);
    if (!w || !w->own) return std::nullopt;
    view.title = w->text;
    view.class_name = w->class_name;
    view.thread_id = w->tid;
    view.style = w->own->style;
    view.ex_style = w->own->ex_style;
    view.minimized = (w->own->style & WS_MINIMIZE) != 0;
    big = w->own->big_icon;
    small = w->own->small_icon;
  }
  GetWindowRect(window, &view.rect);
  view.visible = IsWindowVisible(window) != FALSE;
  view.big_icon = resource_of(big);
  view.small_icon = resource_of(small);
  return view;
}

// Visibility is not tested, so the program's hidden windows count too.
std::size_t program_windows() {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  std::size_t count = 0;
  for (const auto& [handle, w] : d.windows)
    if (w.own && w.class_name != detail::web_view_window_class) ++count;
  return count;
}

}  // namespace platform::driver

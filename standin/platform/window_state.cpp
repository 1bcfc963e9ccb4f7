#include "platform/window_state.h"

#include <algorithm>
#include <vector>

#include "platform/detail/desktop.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/monitors.h"
#include "platform/detail/state.h"
#include "platform/detail/taskbar.h"
#include "platform/detail/window_activation.h"
#include "platform/detail/window_geometry.h"
#include "platform/last_error.h"
#include "platform/messages.h"
#include "platform/monitors.h"

namespace platform::detail {
namespace {

DWORD own_thread_of(desktop& d, HWND window) {
  window_record* w = find_window(d, window);
  return w && w->own ? w->tid : 0;
}

WORD minimized_flag(desktop& d, HWND window) {
  own_window* own = find_own(d, window);
  return own && (own->style & WS_MINIMIZE) ? 1 : 0;
}

// Whether a window can take the foreground back when the one in front goes.
bool can_come_back(desktop& d, HWND window) {
  window_record* w = find_window(d, window);
  if (!w) return false;
  if (!w->own) return true;
  const DWORD style = w->own->style;
  return (style & WS_VISIBLE) && !(style & WS_MINIMIZE) && !w->own->destroying && !w->own->message_only;
}

}  // namespace

void set_active_locked(desktop& d, DWORD tid, HWND window, delivery::how mode, std::vector<delivery>& out) {
  HWND& slot = d.active[tid];
  const HWND previous = slot;
  if (previous == window) return;
  slot = window;
  if (previous && find_window(d, previous))
    out.push_back({mode, previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized_flag(d, previous)),
                   reinterpret_cast<LPARAM>(window)});
  if (window)
    out.push_back({mode, window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized_flag(d, window)),
                   reinterpret_cast<LPARAM>(previous)});
}

void change_foreground_locked(desktop& d, HWND window, delivery::how mode, std::vector<delivery>& out) {
  const HWND top = window && find_window(d, window) ? top_level_of(d, window) : window;
  const HWND before = d.foreground;
  const DWORD to = own_thread_of(d, top);
  if (before != top) {
    auto& history = d.foreground_history;
    if (before) {
      history.erase(std::remove(history.begin(), history.end(), before), history.end());
      history.push_back(before);
      if (history.size() > 32) history.erase(history.begin());
    }
    d.foreground = top;
    const DWORD from = own_thread_of(d, before);
    if (from && from != to) set_active_locked(d, from, nullptr, mode, out);
  }
  if (to) set_active_locked(d, to, top, mode, out);
}

void activate_locked(desktop& d, HWND window, delivery::how mode, std::vector<delivery>& out) {
  const HWND top = top_level_of(d, window);
  own_window* own = find_own(d, top);
  if (!own || own->message_only || (own->ex_style & WS_EX_NOACTIVATE)) return;
  const DWORD tid = own_thread_of(d, top);
  const bool nothing_in_front = !d.foreground || !find_window(d, d.foreground);
  if (nothing_in_front || own_thread_of(d, d.foreground) == tid) change_foreground_locked(d, top, mode, out);
}

void leave_front_locked(desktop& d, HWND window, delivery::how mode, std::vector<delivery>& out) {
  const HWND top = top_level_of(d, window);
  const DWORD tid = own_thread_of(d, top);
  if (tid && d.active[tid] == top) set_active_locked(d, tid, nullptr, mode, out);
  if (d.foreground != top) return;
  d.foreground = nullptr;
  const auto history = d.foreground_history;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (*it != top && can_come_back(d, *it)) {
      change_foreground_locked(d, *it, mode, out);
      return;
    }
  }
}

void bring_to_front(HWND window, delivery::how mode) {
  std::vector<delivery> out;
  {
    auto& d = the_desktop();
    std::lock_guard lock(d.mutex);
    change_foreground_locked(d, window, mode, out);
  }
  deliver_all(out);
}

RECT frame_insets(DWORD style, DWORD ex_style, bool menu, UINT dpi) {
  int side = 0;
  int top = 0;
  if (style & WS_CHILD) {
    if (style & WS_BORDER) side = 1;
  } else if (style & WS_THICKFRAME) {
    side = 8;
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    side = 3;
  } else if (style & WS_BORDER) {
    side = 1;
  }
  if (ex_style & WS_EX_CLIENTEDGE) side += 2;
  top = side;
  if ((style & WS_CAPTION) == WS_CAPTION) top += 23;
  if (menu) top += 20;
  auto scale = [dpi](int pixels) { return static_cast<LONG>(pixels * static_cast<int>(dpi) / 96); };
  return RECT{scale(side), scale(top), scale(side), scale(side)};
}

}  // namespace platform::detail

namespace {

using platform::detail::delivery;
using platform::detail::desktop;
using platform::detail::own_window;

using platform::detail::injected;

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }

// A top-level window's frame follows the DPI of its monitor; a child's is
// counted at 96.
UINT frame_dpi(const own_window& own) {
  return own.style & WS_CHILD ? USER_DEFAULT_SCREEN_DPI : platform::detail::dpi_for_rect(own.rect);
}

RECT client_of(const own_window& own) {
  if (own.style & WS_MINIMIZE) return RECT{0, 0, 0, 0};
  const RECT insets = platform::detail::frame_insets(own.style, own.ex_style, false, frame_dpi(own));
  return RECT{0, 0, std::max<LONG>(0, width_of(own.rect) - insets.left - insets.right),
              std::max<LONG>(0, height_of(own.rect) - insets.top - insets.bottom)};
}

LPARAM client_size(const own_window& own) {
  const RECT client = client_of(own);
  return MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom));
}

// Where the window's client area starts on the screen.
POINT client_origin(desktop& d, HWND window) {
  POINT origin{0, 0};
  while (own_window* own = platform::detail::find_own(d, window)) {
    const RECT insets = platform::detail::frame_insets(own->style, own->ex_style, false, frame_dpi(*own));
    origin.x += own->rect.left + insets.left;
    origin.y += own->rect.top + insets.top;
    window = platform::detail::find_window(d, window)->parent;
  }
  return origin;
}

// The state ShowWindow and SetWindowPos change, and what they send.
struct show_change {
  bool visible;
  bool minimized;
  bool maximized;
  bool activate;
  bool leave_front;
};

bool apply_show(desktop& d, HWND window, show_change change, std::vector<delivery>& out) {
  auto* w = platform::detail::find_window(d, window);
  own_window& own = *w->own;
  const bool was_visible = own.style & WS_VISIBLE;
  const bool was_minimized = own.style & WS_MINIMIZE;
  const bool was_maximized = own.style & WS_MAXIMIZE;
  auto set_bit = [&](DWORD bit, bool on) { own.style = on ? own.style | bit : own.style & ~bit; };
  set_bit(WS_VISIBLE, change.visible);
  set_bit(WS_MINIMIZE, change.minimized);
  set_bit(WS_MAXIMIZE, change.maximized);
  if (was_visible != change.visible) out.push_back({delivery::how::send, window, WM_SHOWWINDOW, change.visible, 0});
  if (was_minimized != change.minimized || was_maximized != change.maximized) {
    const WPARAM kind = change.minimized ? SIZE_MINIMIZED : change.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    out.push_back({delivery::how::send, window, WM_SIZE, kind, client_size(own)});
  }
  const bool top_level = !w->parent;
  if (top_level && change.leave_front) platform::detail::leave_front_locked(d, window, delivery::how::notify, out);
  if (top_level && change.activate) platform::detail::activate_locked(d, window, delivery::how::notify, out);
  return was_visible;
}

void announce_if_shown(HWND window, bool was_visible, bool visible, bool button) {
  if (!was_visible && visible && button) platform::detail::note_window_shown(window);
}

template <typename Action>
auto with_own(HWND window, Action action) -> decltype(action(std::declval<desktop&>(), std::declval<own_window&>())) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return {};
  }
  if (!w->own) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return action(d, *w->own);
}

LONG_PTR* dialog_long(own_window& own, int index) {
  if (!own.dialog) return nullptr;
  switch (index) {
    case DWLP_MSGRESULT:
      return &own.message_result;
    case DWLP_USER:
      return &own.dialog_user;
    default:
      return nullptr;
  }
}

// The extra bytes' longs; a dialog's are the dialog manager's (its
// procedure, DWLP_DLGPROC, is kept apart).
LONG_PTR* extra_long(own_window& own, int index) {
  if (index < 0) return nullptr;
  if (own.dialog) return dialog_long(own, index);
  const auto at = static_cast<std::size_t>(index);
  if (at % sizeof(LONG_PTR) != 0 || at / sizeof(LONG_PTR) >= own.extra.size()) return nullptr;
  return &own.extra[at / sizeof(LONG_PTR)];
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
  if (injected("ShowWindow")) return FALSE;
  return platform::detail::show_window(window, command);
}

BOOL platform::detail::show_window(HWND window, int command) {
  std::vector<delivery> out;
  bool was_visible = false;
  bool visible = false;
  bool button = false;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!w->own) return TRUE;
    const DWORD style = w->own->style;
    const bool minimized = style & WS_MINIMIZE;
    const bool maximized = style & WS_MAXIMIZE;
    show_change change{};
    switch (command) {
      case SW_HIDE:
        change = {false, minimized, maximized, false, true};
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        change = {true, false, false, true, false};
        break;
      case SW_SHOWMAXIMIZED:
        change = {true, false, true, true, false};
        break;
      case SW_SHOWNOACTIVATE:
        change = {true, false, maximized, false, false};
        break;
      case SW_SHOW:
        change = {true, minimized, maximized, !minimized, false};
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        change = {true, true, maximized, false, true};
        break;
      case SW_SHOWNA:
        change = {true, minimized, maximized, false, false};
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    was_visible = apply_show(d, window, change, out);
    visible = change.visible;
    button = platform::detail::has_taskbar_button(*w);
  }
  platform::detail::deliver_all(out);
  announce_if_shown(window, was_visible, visible, button);
  return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) return FALSE;
  while (w) {
    if (w->own && !(w->own->style & WS_VISIBLE)) return FALSE;
    w = platform::detail::find_window(d, w->parent);
  }
  return TRUE;
}

BOOL IsIconic(HWND window) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  own_window* own = platform::detail::find_own(d, window);
  return own && (own->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  own_window* own = platform::detail::find_own(d, window);
  return own && (own->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool was_disabled = false;
  bool send = false;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_disabled = !w->enabled;
    w->enabled = enable != FALSE;
    if (w->own) {
      w->own->style = enable ? w->own->style & ~WS_DISABLED : w->own->style | WS_DISABLED;
      send = was_disabled == (enable != FALSE);
    }
  }
  if (send) platform::detail::deliver({delivery::how::send, window, WM_ENABLE, static_cast<WPARAM>(enable != FALSE)});
  return was_disabled ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  auto& d = platform::detail::the_desktop();
  {
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!w->own) {
      w->text = text ? text : L"";
      return TRUE;
    }
  }
  return platform::detail::deliver(
             {delivery::how::send, window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")})
             ? TRUE
             : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!w->own) {
    switch (index) {
      case GWL_STYLE:
        return static_cast<LONG_PTR>(WS_VISIBLE | (w->parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) |
                                     (w->enabled ? 0 : WS_DISABLED));
      case GWL_EXSTYLE:
      case GWLP_USERDATA:
        return 0;
      default:
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
  }
  own_window& own = *w->own;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(own.procedure);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(own.instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
      return own.id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(own.style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(own.ex_style);
    case GWLP_USERDATA:
      return own.user_data;
    default:
      if (own.dialog && index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(own.dialog_procedure);
      if (LONG_PTR* slot = extra_long(own, index)) return *slot;
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (injected("SetWindowLongPtrW")) return 0;
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!w->own) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  own_window& own = *w->own;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(own.procedure);
      own.procedure = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(own.instance);
      own.instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      if (w->parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      break;
    case GWLP_ID:
      old = own.id;
      own.id = value;
      break;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(own.style);
      own.style = static_cast<DWORD>(value);
      w->enabled = !(own.style & WS_DISABLED);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(own.ex_style);
      own.ex_style = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      old = own.user_data;
      own.user_data = value;
      break;
    default:
      if (own.dialog && index == DWLP_DLGPROC) {
        old = reinterpret_cast<LONG_PTR>(own.dialog_procedure);
        own.dialog_procedure = reinterpret_cast<DLGPROC>(value);
        break;
      }
      if (LONG_PTR* slot = extra_long(own, index)) {
        old = *slot;
        *slot = value;
        break;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  if (injected("SetWindowPos")) return FALSE;
  std::vector<delivery> out;
  bool was_visible = false;
  bool visible = false;
  bool button = false;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!w->own) return TRUE;
    own_window& own = *w->own;
    if (!(flags & SWP_NOZORDER)) {
      if (insert_after == HWND_TOPMOST) own.ex_style |= WS_EX_TOPMOST;
      if (insert_after == HWND_NOTOPMOST) own.ex_style &= ~WS_EX_TOPMOST;
    }
    const RECT before = own.rect;
    if (!(flags & SWP_NOMOVE)) {
      own.rect.right = x + width_of(before);
      own.rect.bottom = y + height_of(before);
      own.rect.left = x;
      own.rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      own.rect.right = own.rect.left + std::max(0, width);
      own.rect.bottom = own.rect.top + std::max(0, height);
    }
    if (own.rect.left != before.left || own.rect.top != before.top) {
      POINT origin = client_origin(d, window);
      if (w->parent) {
        const POINT parent = client_origin(d, w->parent);
        origin = POINT{origin.x - parent.x, origin.y - parent.y};
      }
      out.push_back({delivery::how::send, window, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y))});
    }
    if (width_of(own.rect) != width_of(before) || height_of(own.rect) != height_of(before))
      out.push_back({delivery::how::send, window, WM_SIZE, SIZE_RESTORED, client_size(own)});
    const bool minimized = own.style & WS_MINIMIZE;
    const bool maximized = own.style & WS_MAXIMIZE;
    visible = own.style & WS_VISIBLE;
    was_visible = visible;
    const bool activate = !(flags & SWP_NOACTIVATE);
    if (flags & SWP_SHOWWINDOW) {
      apply_show(d, window, {true, minimized, maximized, activate, false}, out);
      visible = true;
    } else if (flags & SWP_HIDEWINDOW) {
      apply_show(d, window, {false, minimized, maximized, false, true}, out);
      visible = false;
    } else if (activate && !w->parent) {
      platform::detail::activate_locked(d, window, delivery::how::notify, out);
    }
    button = platform::detail::has_taskbar_button(*w);
  }
  platform::detail::deliver_all(out);
  announce_if_shown(window, was_visible, visible, button);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL /*repaint*/) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->own) {
    *rect = RECT{0, 0, 0, 0};
    return TRUE;
  }
  const own_window& own = *w->own;
  if (own.style & WS_MINIMIZE) {
    *rect = RECT{-32000, -32000, -32000 + 160, -32000 + 28};
  } else if (own.style & WS_MAXIMIZE) {
    *rect = platform::detail::work_area_for_rect(own.rect);
  } else {
    const POINT origin = w->parent ? client_origin(d, w->parent) : POINT{0, 0};
    *rect =
        RECT{own.rect.left + origin.x, own.rect.top + origin.y, own.rect.right + origin.x, own.rect.bottom + origin.y};
  }
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_own(window, [&](desktop&, own_window& own) {
    *rect = client_of(own);
    return TRUE;
  });
}

BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style, UINT dpi) {
  if (!rect || dpi == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT insets = platform::detail::frame_insets(style, ex_style, menu != FALSE, dpi);
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
  return AdjustWindowRectExForDpi(rect, style, menu, ex_style, 96);
}

BOOL SetForegroundWindow(HWND window) {
  if (injected("SetForegroundWindow")) return FALSE;
  if (!platform::detail::window_exists(window)) return FALSE;
  platform::detail::bring_to_front(window, delivery::how::notify);
  return TRUE;
}

HWND GetActiveWindow() {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto it = d.active.find(platform::detail::current_thread_id());
  return it == d.active.end() ? nullptr : it->second;
}

HWND SetActiveWindow(HWND window) {
  std::vector<delivery> out;
  HWND previous = nullptr;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, window);
    if (!w || !w->own || w->tid != platform::detail::current_thread_id()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    previous = d.active[w->tid];
    platform::detail::activate_locked(d, window, delivery::how::notify, out);
  }
  platform::detail::deliver_all(out);
  return previous;
}

HWND GetFocus() {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto it = d.focus.find(platform::detail::current_thread_id());
  return it == d.focus.end() ? nullptr : it->second;
}

HWND SetFocus(HWND window) {
  std::vector<delivery> out;
  HWND previous = nullptr;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    const DWORD tid = platform::detail::current_thread_id();
    if (window) {
      auto* w = platform::detail::find_window(d, window);
      if (!w || !w->own) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (w->tid != tid) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    HWND& slot = d.focus[tid];
    previous = slot;
    if (previous == window) return previous;
    slot = window;
    if (previous && platform::detail::find_window(d, previous))
      out.push_back({delivery::how::notify, previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0});
    if (window) {
      const HWND top = platform::detail::top_level_of(d, window);
      if (d.active[tid] != top) platform::detail::activate_locked(d, top, delivery::how::notify, out);
      out.push_back({delivery::how::notify, window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0});
    }
  }
  platform::detail::deliver_all(out);
  return previous;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010)); }

HWND GetAncestor(HWND window, UINT flags) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT:
      return platform::detail::top_level_of(d, window);
    case GA_ROOTOWNER:
      for (;;) {
        const HWND up = w->parent ? w->parent : w->owner;
        auto* next = platform::detail::find_window(d, up);
        if (!next) return window;
        window = up;
        w = next;
      }
    default:
      return nullptr;
  }
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  *point = d.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  d.cursor = POINT{std::clamp<LONG>(x, 0, platform::detail::screen_rect.right - 1),
                   std::clamp<LONG>(y, 0, platform::detail::screen_rect.bottom - 1)};
  return TRUE;
}

#include "platform/window_classes.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cursors.h"
#include "platform/detail/controls.h"
#include "platform/detail/desktop.h"
#include "platform/detail/executable.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/modules.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/window_activation.h"
#include "platform/detail/window_geometry.h"
#include "platform/driver.h"
#include "platform/icons.h"
#include "platform/last_error.h"
#include "platform/messages.h"
#include "platform/processes.h"
#include "platform/program_setup.h"
#include "platform/window_state.h"

namespace {

using platform::detail::delivery;
using platform::detail::desktop;
using platform::detail::own_window;

struct window_class {
  std::wstring name;
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
  int extra_bytes = 0;
  HINSTANCE instance = nullptr;
  bool system = false;
  DWORD common_controls = 0;  // the ICC_ bits InitCommonControlsEx must have had first
};

std::vector<window_class> system_classes();

struct class_table {
  std::mutex mutex;
  std::vector<window_class> classes = system_classes();
  ATOM next_atom = 0xC000;
};

std::wstring folded(std::wstring_view name) {
  std::wstring key(name);
  for (auto& c : key)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return key;
}

// The dialog class keeps its well-known atom; the controls' atoms are the
// stand-in's own, below those RegisterClassExW hands out.
std::vector<window_class> system_classes() {
  return {{L"#32770", 0x8002, &platform::detail::dialog_manager_procedure, 0, nullptr, true},
          {L"Button", 0x8080, &platform::detail::button_procedure, 0, nullptr, true},
          {L"Edit", 0x8081, &platform::detail::edit_procedure, 0, nullptr, true},
          {L"Static", 0x8082, &platform::detail::static_procedure, 0, nullptr, true},
          {L"msctls_progress32", 0x8090, &platform::detail::progress_procedure, 0, nullptr, true, ICC_PROGRESS_CLASS}};
}

class_table& classes() {
  static class_table t;
  return t;
}

// A class by name (any case) or by its atom in the name's pointer.
std::optional<window_class> find_class(LPCWSTR name) {
  if (!name) return std::nullopt;
  auto& t = classes();
  std::lock_guard lock(t.mutex);
  for (const auto& c : t.classes) {
    if (IS_INTRESOURCE(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                             : folded(c.name) == folded(name))
      return (c.common_controls & ~platform::driver::common_control_classes()) ? std::nullopt
                                                                               : std::optional<window_class>(c);
  }
  return std::nullopt;
}

using platform::detail::injected;

int copy_cut(const std::wstring& text, LPWSTR buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max_count) - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
  return static_cast<int>(n);
}

// The window and its descendants, each before its children.
void collect_tree(desktop& d, HWND window, std::vector<HWND>& out) {
  out.push_back(window);
  if (auto* w = platform::detail::find_window(d, window))
    for (HWND child : w->children) collect_tree(d, child, out);
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (injected("GetModuleHandleW")) return nullptr;
  if (!module_name) return platform::detail::executable_module();
  const std::wstring path = platform::detail::executable_path();
  const std::wstring file = path.substr(path.find_last_of(L"\\/") + 1);
  const std::wstring stem = file.substr(0, file.rfind(L'.'));
  const std::wstring asked = folded(module_name);
  if (asked == folded(file) || asked == folded(stem)) return platform::detail::executable_module();
  if (HMODULE library = platform::detail::loaded_system_module(module_name)) return library;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

ATOM RegisterClassExW(const WNDCLASSEXW* window_class_info) {
  if (injected("RegisterClassExW")) return 0;
  if (!window_class_info || window_class_info->cbSize != sizeof(WNDCLASSEXW) || !window_class_info->lpfnWndProc ||
      !window_class_info->lpszClassName || IS_INTRESOURCE(window_class_info->lpszClassName) ||
      !*window_class_info->lpszClassName || window_class_info->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& t = classes();
  std::lock_guard lock(t.mutex);
  const std::wstring key = folded(window_class_info->lpszClassName);
  for (const auto& c : t.classes)
    if (!c.system && c.instance == window_class_info->hInstance && folded(c.name) == key) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  window_class c;
  c.name = window_class_info->lpszClassName;
  c.atom = t.next_atom++;
  c.procedure = window_class_info->lpfnWndProc;
  c.extra_bytes = window_class_info->cbWndExtra;
  c.instance = window_class_info->hInstance;
  t.classes.push_back(c);
  return c.atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
  auto& t = classes();
  std::lock_guard lock(t.mutex);
  auto it = std::find_if(t.classes.begin(), t.classes.end(), [&](const window_class& c) {
    if (c.system || c.instance != instance || !class_name) return false;
    return IS_INTRESOURCE(class_name) ? c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(class_name))
                                      : folded(c.name) == folded(class_name);
  });
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  t.classes.erase(it);
  return TRUE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  if (injected("CreateWindowExW")) return nullptr;
  const auto window_class = find_class(class_name);
  if (!window_class) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = style & WS_CHILD;
  const bool message_only = parent == HWND_MESSAGE;
  if (child && (!parent || message_only)) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // Overlapped and pop-up windows clip their siblings; an overlapped window
  // always has a caption.
  if (!child) style |= WS_CLIPSIBLINGS;
  if (!child && !(style & WS_POPUP)) style |= WS_CAPTION;
  const bool show = style & WS_VISIBLE;
  style &= ~WS_VISIBLE;
  if (x == CW_USEDEFAULT) x = y = 100;
  if (width == CW_USEDEFAULT) {
    width = 800;
    height = 600;
  }

  HWND window = nullptr;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    platform::detail::window_record w;
    if (parent && !message_only) {
      if (!platform::detail::find_window(d, parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (child)
        w.parent = parent;
      else
        w.owner = platform::detail::top_level_of(d, parent);
    }
    w.pid = GetCurrentProcessId();
    w.tid = platform::detail::current_thread_id();
    w.class_name = window_class->name;
    w.enabled = !(style & WS_DISABLED);
    own_window own;
    own.procedure = window_class->procedure;
    own.instance = instance;
    own.style = style;
    own.ex_style = ex_style;
    own.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    own.id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    own.extra.resize((static_cast<std::size_t>(window_class->extra_bytes) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR));
    own.message_only = message_only;
    w.own = std::move(own);
    window = platform::detail::new_window_handle(d);
    platform::detail::own_queue(d);
    if (w.parent)
      platform::detail::find_window(d, w.parent)->children.push_back(window);
    else if (!message_only)
      d.top_level.push_back(window);
    d.windows.emplace(window, std::move(w));
  }

  CREATESTRUCTW create{parameter,   instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
                       window_name, class_name, ex_style};
  const auto create_parameter = reinterpret_cast<LPARAM>(&create);
  if (!platform::detail::call_procedure(window, WM_NCCREATE, 0, create_parameter)) {
    platform::detail::call_procedure(window, WM_NCDESTROY, 0, 0);
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    platform::detail::remove_window_record(d, window);
    return nullptr;
  }
  if (platform::detail::call_procedure(window, WM_CREATE, 0, create_parameter) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  RECT client{};
  if (GetClientRect(window, &client)) {
    platform::detail::call_procedure(window, WM_SIZE, SIZE_RESTORED,
                                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    platform::detail::call_procedure(window, WM_MOVE, 0, 0);
  }
  if (show) {
    if (child) {
      auto& d = platform::detail::the_desktop();
      std::lock_guard lock(d.mutex);
      if (own_window* own = platform::detail::find_own(d, window)) own->style |= WS_VISIBLE;
    } else {
      platform::detail::show_window(window, SW_SHOW);
    }
  }
  return platform::detail::window_exists(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
  if (injected("DestroyWindow")) return FALSE;
  std::vector<HWND> owned;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!w->own || w->tid != platform::detail::current_thread_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->own->destroying) return TRUE;
    w->own->destroying = true;
    for (HWND top : d.top_level)
      if (auto* other = platform::detail::find_window(d, top); other && other->owner == window && other->own)
        owned.push_back(top);
  }
  for (HWND o : owned) DestroyWindow(o);

  std::vector<delivery> out;
  std::vector<HWND> tree;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    collect_tree(d, window, tree);
    for (HWND h : tree)
      if (own_window* own = platform::detail::find_own(d, h)) own->destroying = true;
    auto* w = platform::detail::find_window(d, window);
    if (!w->parent) platform::detail::leave_front_locked(d, window, delivery::how::notify, out);
    w->own->style &= ~WS_VISIBLE;
    for (auto& [tid, focused] : d.focus)
      if (std::find(tree.begin(), tree.end(), focused) != tree.end()) focused = nullptr;
  }
  platform::detail::deliver_all(out);
  for (HWND h : tree) platform::detail::call_procedure(h, WM_DESTROY, 0, 0);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) platform::detail::call_procedure(*it, WM_NCDESTROY, 0, 0);
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  platform::detail::remove_window_record(d, window);
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // the session may end
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
          platform::detail::show_window(window, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          platform::detail::show_window(window, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          platform::detail::show_window(window, SW_RESTORE);
          break;
        case SC_CLOSE:
          platform::detail::call_procedure(window, WM_CLOSE, 0, 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_SETCURSOR: {
      // A child lets its parent choose first; the arrow otherwise.
      HWND parent = nullptr;
      {
        auto& d = platform::detail::the_desktop();
        std::lock_guard lock(d.mutex);
        if (auto* w = platform::detail::find_window(d, window)) parent = w->parent;
      }
      if (parent && platform::detail::system_send(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return FALSE;
    }
    default:
      break;
  }
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w || !w->own) return 0;
  own_window& own = *w->own;
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) w->text = create->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"";
      return TRUE;
    case WM_GETTEXT:
      return copy_cut(w->text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
      HICON& slot = wparam == ICON_BIG ? own.big_icon : own.small_icon;
      const HICON old = slot;
      slot = reinterpret_cast<HICON>(lparam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      if (wparam == ICON_BIG) return reinterpret_cast<LRESULT>(own.big_icon);
      if (wparam == ICON_SMALL) return reinterpret_cast<LRESULT>(own.small_icon);
      return reinterpret_cast<LRESULT>(own.small_icon ? own.small_icon : own.big_icon);
    case WM_SETFONT:
      own.font = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(own.font);
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

namespace platform::detail {

void reset_window_classes() {
  auto& t = classes();
  std::lock_guard lock(t.mutex);
  t.classes = system_classes();
}

}  // namespace platform::detail

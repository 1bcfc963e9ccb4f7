#include "platform/desktop_windows.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/detail/desktop.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/detail/window_activation.h"
#include "platform/driver.h"
#include "platform/keyboard_input.h"
#include "platform/last_error.h"

namespace {

using platform::detail::desktop;
using platform::detail::window_record;

desktop& state() { return platform::detail::the_desktop(); }

std::shared_ptr<const platform::driver::window_call_hook> hook_of(desktop& d) {
  std::lock_guard lock(d.mutex);
  return d.hook;
}

// Runs the driver's hook after a call, outside the desktop's lock so that it
// can change the desktop. Calls made from inside the hook do not reach it
// again, and the call's last error survives it.
void after_call(const std::shared_ptr<const platform::driver::window_call_hook>& hook, std::string_view call,
                HWND window) {
  thread_local bool in_hook = false;
  if (!hook || in_hook) return;
  struct inside {
    DWORD error = GetLastError();
    inside() { in_hook = true; }
    ~inside() {
      in_hook = false;
      SetLastError(error);
    }
    inside(const inside&) = delete;
    inside& operator=(const inside&) = delete;
  } scope;
  (*hook)(call, window);
}

template <typename Result, typename Action>
Result with_window(std::string_view call, HWND window, Result on_error, Action action) {
  auto& d = state();
  if (auto failure = platform::detail::take_failure(call)) {
    SetLastError(static_cast<DWORD>(*failure));
    after_call(hook_of(d), call, window);
    return on_error;
  }
  Result result = on_error;
  std::shared_ptr<const platform::driver::window_call_hook> hook;
  {
    std::lock_guard lock(d.mutex);
    hook = d.hook;
    auto it = d.windows.find(window);
    if (it == d.windows.end())
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    else
      result = action(d, it->second);
  }
  after_call(hook, call, window);
  return result;
}

int copy_cut(const std::wstring& text, LPWSTR buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max_count) - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
  return static_cast<int>(n);
}

const std::vector<HWND>& siblings_of(desktop& d, const window_record& w) {
  if (w.parent) return d.windows[w.parent].children;
  return d.top_level;
}

void collect_descendants(desktop& d, const std::vector<HWND>& level, std::vector<HWND>& out) {
  for (HWND child : level) {
    out.push_back(child);
    collect_descendants(d, d.windows[child].children, out);
  }
}

}  // namespace

namespace platform::detail {

HWND foreground_window() {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  return d.foreground;
}

bool window_exists(HWND window) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  return d.windows.count(window) != 0;
}

bool is_own_window(HWND window) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  return find_own(d, window) != nullptr;
}

void reset_windows() {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  d.windows.clear();
  d.top_level.clear();
  d.foreground = nullptr;
  d.foreground_history.clear();
  d.messages.clear();
  d.hook.reset();
  d.active.clear();
  d.focus.clear();
  d.cursor = POINT{960, 540};
  empty_queues(d);
}

}  // namespace platform::detail

HWND GetForegroundWindow() {
  auto& d = state();
  HWND window = nullptr;
  std::shared_ptr<const platform::driver::window_call_hook> hook;
  {
    std::lock_guard lock(d.mutex);
    hook = d.hook;
    window = d.foreground;
  }
  if (platform::detail::take_failure("GetForegroundWindow")) window = nullptr;
  after_call(hook, "GetForegroundWindow", window);
  return window;
}

HWND GetWindow(HWND window, UINT relation) {
  return with_window("GetWindow", window, HWND{nullptr}, [&](desktop& d, window_record& w) -> HWND {
    switch (relation) {
      case GW_OWNER:
        return w.owner;
      case GW_CHILD:
        return w.children.empty() ? nullptr : w.children.front();
      case GW_HWNDFIRST:
      case GW_HWNDLAST:
      case GW_HWNDNEXT:
      case GW_HWNDPREV: {
        const auto& level = siblings_of(d, w);
        auto at = std::find(level.begin(), level.end(), window);
        if (relation == GW_HWNDFIRST) return level.front();
        if (relation == GW_HWNDLAST) return level.back();
        if (relation == GW_HWNDNEXT) return at + 1 == level.end() ? nullptr : *(at + 1);
        return at == level.begin() ? nullptr : *(at - 1);
      }
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
  });
}

BOOL IsWindow(HWND window) { return platform::detail::window_exists(window) ? TRUE : FALSE; }

BOOL IsWindowEnabled(HWND window) {
  return with_window("IsWindowEnabled", window, FALSE,
                     [](desktop&, window_record& w) { return w.enabled ? TRUE : FALSE; });
}

int GetWindowTextW(HWND window, LPWSTR text, int max_count) {
  if (text && max_count > 0) text[0] = L'\0';
  return with_window("GetWindowTextW", window, 0,
                     [&](desktop&, window_record& w) { return copy_cut(w.text, text, max_count); });
}

int GetWindowTextLengthW(HWND window) {
  return with_window("GetWindowTextLengthW", window, 0,
                     [](desktop&, window_record& w) { return static_cast<int>(w.text.size()); });
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) {
  return with_window("GetWindowThreadProcessId", window, DWORD{0}, [&](desktop&, window_record& w) {
    if (process_id) *process_id = w.pid;
    return w.tid;
  });
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data) {
  if (auto failure = platform::detail::take_failure("EnumChildWindows")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> windows;
  {
    auto& d = state();
    std::lock_guard lock(d.mutex);
    if (parent) {
      auto it = d.windows.find(parent);
      if (it == d.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      collect_descendants(d, it->second.children, windows);
    } else {
      collect_descendants(d, d.top_level, windows);
    }
  }
  // The callback runs without the desktop's lock: it asks about the windows.
  for (HWND window : windows) {
    if (!platform::detail::window_exists(window)) continue;  // closed during the walk
    if (!callback(window, data)) break;
  }
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR class_name, int max_count) {
  return with_window("GetClassNameW", window, 0, [&](desktop&, window_record& w) {
    if (!class_name || max_count <= 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return copy_cut(w.class_name, class_name, max_count);
  });
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (platform::detail::is_own_window(window)) {
    if (auto failure = platform::detail::take_failure("SendMessageW")) {
      SetLastError(static_cast<DWORD>(*failure));
      return 0;
    }
    return platform::detail::deliver({platform::detail::delivery::how::send, window, message, wparam, lparam});
  }
  return with_window("SendMessageW", window, LRESULT{0}, [&](desktop& d, window_record& w) -> LRESULT {
    platform::driver::sent_message record{window, message, wparam, lparam, {}};
    LRESULT result = 0;
    switch (message) {
      case WM_GETTEXTLENGTH:
        result = static_cast<LRESULT>(w.text.size());
        break;
      case WM_GETTEXT:
        result = copy_cut(w.text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
        break;
      case WM_SETTEXT:
        w.text = lparam ? std::wstring(reinterpret_cast<LPCWSTR>(lparam)) : std::wstring();
        record.text = w.text;
        result = TRUE;
        break;
      case WM_KEYDOWN:
        // 0: the control processed the key.
        if (w.address_control && wparam == VK_RETURN) w.opened.push_back(w.text);
        break;
      default:
        break;
    }
    d.messages.push_back(std::move(record));
    return result;
  });
}

namespace platform::driver {

HWND add_window(const window& spec) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  if (spec.parent && !d.windows.count(spec.parent)) return nullptr;
  HWND handle = detail::new_window_handle(d);
  window_record w;
  w.pid = spec.pid;
  w.tid = spec.thread_id ? spec.thread_id : 0x10000 + spec.pid;
  w.text = detail::utf8_to_units(spec.title);
  w.class_name = detail::utf8_to_units(spec.class_name);
  w.owner = spec.owner;
  w.parent = spec.parent;
  w.enabled = spec.enabled;
  d.windows.emplace(handle, std::move(w));
  (spec.parent ? d.windows[spec.parent].children : d.top_level).push_back(handle);
  return handle;
}

void remove_window(HWND window) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  platform::detail::remove_window_record(d, window);
}

void set_window_call_hook(window_call_hook hook) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  d.hook = hook ? std::make_shared<const window_call_hook>(std::move(hook)) : nullptr;
}

void set_foreground_window(HWND window) { detail::bring_to_front(window, detail::delivery::how::system); }

void set_window_title(HWND window, const std::string& title) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  if (auto it = d.windows.find(window); it != d.windows.end()) it->second.text = detail::utf8_to_units(title);
}

void set_window_enabled(HWND window, bool enabled) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  if (auto it = d.windows.find(window); it != d.windows.end()) it->second.enabled = enabled;
}

std::wstring window_text(HWND window) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  auto it = d.windows.find(window);
  return it == d.windows.end() ? std::wstring() : it->second.text;
}

void make_address_control(HWND control) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  if (auto it = d.windows.find(control); it != d.windows.end()) it->second.address_control = true;
}

std::vector<std::wstring> opened_addresses(HWND control) {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  auto it = d.windows.find(control);
  return it == d.windows.end() ? std::vector<std::wstring>() : it->second.opened;
}

std::vector<sent_message> sent_messages() {
  auto& d = state();
  std::lock_guard lock(d.mutex);
  return d.messages;
}

}  // namespace platform::driver

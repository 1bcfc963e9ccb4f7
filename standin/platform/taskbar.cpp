// The taskbar's process: whether it runs, its window, the buttons it
// announces, and its restarts.
#include <mutex>
#include <vector>

#include "platform/detail/desktop.h"
#include "platform/detail/message_filter.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/resets.h"
#include "platform/detail/taskbar.h"
#include "platform/driver.h"
#include "platform/messages.h"
#include "platform/window_classes.h"

namespace {

// The two fields are independent: stop_taskbar clears running but keeps the window handle.
struct taskbar_state {
  std::mutex mutex;
  bool running = true;
  HWND window = nullptr;
};

taskbar_state& state() {
  static taskbar_state s;
  return s;
}

constexpr DWORD explorer_pid = 5208;

// The shell's messages come from another process: they are posted, and an
// elevated program gets the registered ones only through its filter.
void post_from_shell(HWND window, UINT message) {
  // Asked before the desktop mutex is taken; post_locked is then called with it held.
  if (!platform::detail::reaches_from_lower_integrity(window, message)) return;
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  platform::detail::post_locked(d, window, message, 0, 0);
}

}  // namespace

namespace platform::detail {

bool taskbar_running() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.running;
}

// Creates the process and its window on first use. The state mutex is released while the driver
// calls run and taken again to store the handle.
HWND taskbar_window() {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    // A remembered window that has since been destroyed is replaced by a new one.
    if (s.window && window_exists(s.window)) return s.window;
  }
  driver::add_process({explorer_pid, "explorer.exe", "C:\\Windows\\explorer.exe"});
  const HWND window = driver::add_window({.pid = explorer_pid, .class_name = "Shell_TrayWnd"});
  std::lock_guard lock(s.mutex);
  s.window = window;
  return window;
}

// Announces a window's button once; showing it again posts nothing until restart_taskbar clears
// the flag.
void note_window_shown(HWND window) {
  if (!taskbar_running()) return;
  const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  {
    auto& d = the_desktop();
    // This lock ends before post_from_shell, which takes the same mutex itself.
    std::lock_guard lock(d.mutex);
    own_window* own = find_own(d, window);
    if (!own || own->button_announced) return;
    own->button_announced = true;
  }
  post_from_shell(window, message);
}

void reset_taskbar() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.running = true;
  s.window = nullptr;
}

}  // namespace platform::detail

namespace platform::driver {

// Tray icons and button progress go with the process, so a restarted taskbar begins without them.
void stop_taskbar() {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.running = false;
  }
  detail::forget_tray_icons();
  detail::forget_taskbar_progress();
}

void restart_taskbar() {
  stop_taskbar();
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Has to be set before the announcements below, as note_window_shown does nothing while the
    // taskbar is not running.
    s.running = true;
  }
  const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  std::vector<HWND> windows;
  std::vector<HWND> with_buttons;
  {
    auto& d = detail::the_desktop();
    std::lock_guard lock(d.mutex);
    for (HWND top : d.top_level) {
      detail::window_record* w = detail::find_window(d, top);
      if (!w->own) continue;
      windows.push_back(top);
      // Cleared for hidden windows as well, so one that is shown later is announced to the new
      // taskbar.
      w->own->button_announced = false;
      if ((w->own->style & WS_VISIBLE) && detail::has_taskbar_button(*w)) with_buttons.push_back(top);
    }
  }
  // Handles were collected under the desktop lock and are posted to after it. TaskbarCreated goes
  // out to the whole list first, so a window gets it ahead of its TaskbarButtonCreated.
  for (HWND window : windows) post_from_shell(window, created);
  for (HWND window : with_buttons) detail::note_window_shown(window);
}

}  // namespace platform::driver

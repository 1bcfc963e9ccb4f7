#include "platform/detail/window_table.h"

#include <algorithm>

namespace platform::detail {

desktop& the_desktop() {
  static desktop d;
  return d;
}

HWND new_window_handle(desktop& d) {
  d.next += 0x12;
  return reinterpret_cast<HWND>(d.next);
}

window_record* find_window(desktop& d, HWND window) {
  auto it = d.windows.find(window);
  return it == d.windows.end() ? nullptr : &it->second;
}

own_window* find_own(desktop& d, HWND window) {
  window_record* w = find_window(d, window);
  return w && w->own ? &*w->own : nullptr;
}

HWND top_level_of(desktop& d, HWND window) {
  while (window_record* w = find_window(d, window)) {
    if (!w->parent) return window;
    window = w->parent;
  }
  return nullptr;
}

bool has_taskbar_button(const window_record& w) {
  if (!w.own || w.parent || w.own->message_only) return false;
  if (w.own->ex_style & WS_EX_APPWINDOW) return true;
  return !w.owner && !(w.own->ex_style & WS_EX_TOOLWINDOW);
}

void remove_window_record(desktop& d, HWND window) {
  auto it = d.windows.find(window);
  if (it == d.windows.end()) return;
  for (HWND child : std::vector<HWND>(it->second.children)) remove_window_record(d, child);
  it = d.windows.find(window);
  if (window_record* parent = find_window(d, it->second.parent)) {
    auto& level = parent->children;
    level.erase(std::remove(level.begin(), level.end(), window), level.end());
  } else {
    d.top_level.erase(std::remove(d.top_level.begin(), d.top_level.end(), window), d.top_level.end());
  }
  if (d.foreground == window) d.foreground = nullptr;
  auto& history = d.foreground_history;
  history.erase(std::remove(history.begin(), history.end(), window), history.end());
  for (auto* per_thread : {&d.active, &d.focus})
    for (auto& [tid, held] : *per_thread)
      if (held == window) held = nullptr;
  for (auto& [tid, queue] : d.queues) {
    auto& posted = queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                 posted.end());
    auto& timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const timer& t) { return t.window == window; }),
                 timers.end());
  }
  d.windows.erase(window);
}

}  // namespace platform::detail

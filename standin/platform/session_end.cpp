// The end of the log-on session as the system carries it out: every
// top-level window of the program is asked, then told.
#include <mutex>
#include <vector>

#include "platform/detail/message_queues.h"
#include "platform/detail/window_table.h"
#include "platform/driver.h"
#include "platform/messages.h"

namespace platform::driver {
namespace {

bool alive(HWND window) {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  return detail::find_window(d, window) != nullptr;
}

}  // namespace

session_end end_session(LPARAM flags) {
  std::vector<HWND> windows;
  {
    auto& d = detail::the_desktop();
    std::lock_guard lock(d.mutex);
    for (HWND top : d.top_level)
      if (const detail::window_record* w = detail::find_window(d, top); w && w->own) windows.push_back(top);
  }
  session_end result;
  std::vector<HWND> asked;
  for (HWND window : windows) {
    if (!alive(window)) continue;  // gone meanwhile: nothing to ask
    ++result.windows;
    asked.push_back(window);
    if (detail::system_send(window, WM_QUERYENDSESSION, 0, flags) == FALSE && alive(window)) {
      result.refused = true;
      break;
    }
  }
  for (HWND window : asked) detail::system_send(window, WM_ENDSESSION, result.refused ? FALSE : TRUE, flags);
  return result;
}

}  // namespace platform::driver

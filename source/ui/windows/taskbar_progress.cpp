// The taskbar button's progress during a focus session.
#include <algorithm>
#include <cstdint>

#include "tracking/focus_manager.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

// Shows a focus session's elapsed share on the taskbar button, worked out from the seconds
// FocusManager says remain. The start records the session's total and sets a 50 ms timer; each
// advance takes elapsed afresh as total minus remaining, so late or missed ticks add no error, and
// the last one ends the timer. Seconds are held to 0 to INT32_MAX before they are narrowed.
std::int32_t to_int32(std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, INT32_MAX));
}

}  // namespace

void windows_ui::start_taskbar_progress() {
  progress_total = to_int32(FocusManager::instance().getSecondsRemaining());
  if (!taskbar_list || !has_assistant_window()) return;
  // A running timer is kept, so a restart changes the total without setting a second one.
  if (progress_timer == 0) {
    progress_timer = SetTimer(_hwnd_assistant, TIMER_TASKBAR_PROGRESS, 50, nullptr);
    progress_elapsed = 0;
  }
  taskbar_list->SetProgressValue(_hwnd_assistant, 0, static_cast<ULONGLONG>(progress_total));
  taskbar_list->SetProgressState(_hwnd_assistant, TBPF_NORMAL);
}

void windows_ui::advance_taskbar_progress(HWND window) {
  // With a total of 1510 and 1500 remaining, elapsed is 10, under 2 %, and is raised to 30. More
  // remaining than the total gives 0, not a negative value.
  const std::int64_t remaining = FocusManager::instance().getSecondsRemaining();
  // Within the session's length, whatever the clock did.
  progress_elapsed = to_int32(std::clamp<std::int64_t>(std::int64_t{progress_total} - remaining, 0, progress_total));
  // The bar never shows less than 2 %.
  if (progress_total > 0 && static_cast<float>(progress_elapsed) / static_cast<float>(progress_total) < 0.02f)
    progress_elapsed = static_cast<std::int32_t>(static_cast<float>(progress_total) * 0.02f);
  // A total of 0 fails the first test, so it goes straight to the end.
  if (progress_elapsed < progress_total && remaining > 0) {
    if (taskbar_list)
      taskbar_list->SetProgressValue(window, static_cast<ULONGLONG>(progress_elapsed),
                                     static_cast<ULONGLONG>(progress_total));
    return;
  }
  // The session is over.
  KillTimer(window, progress_timer);
  // Zero marks the timer as gone; the next start sets a new one only then.
  progress_timer = 0;
  if (taskbar_list) taskbar_list->SetProgressState(window, TBPF_NOPROGRESS);
}

}  // namespace qv

// The main thread's message loop and its 250 ms and 1000 ms turns.
#include <exception>
#include <optional>
#include <string>

#include "core/debug_log.h"
#include "ui/windows/pointer_text.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

constexpr ULONGLONG step_interval_ms = 250;
constexpr ULONGLONG link_check_interval_ms = 1000;
constexpr DWORD input_wait_ms = 25;

bool due(const std::optional<ULONGLONG>& mark, ULONGLONG now, ULONGLONG interval) {
  return !mark || now - *mark >= interval;
}

}  // namespace

int windows_ui::run_message_loop() {
  // The program ends only after the assistant's threads did.
  struct join_at_end {
    windows_ui& shell;
    ~join_at_end() { shell.join_assistant_threads(); }
  } joined{*this};
  // Unset marks: the first turn runs both steps at once.
  std::optional<ULONGLONG> step_mark;
  std::optional<ULONGLONG> link_mark;
  // A wait that ended with its time-out found no input: looking again at
  // once finds none (what comes in meanwhile ends the next wait at once).
  bool input_may_wait = true;
  while (running) {
    try {
      MSG message{};
      while (input_may_wait && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
        if (debug_log::enabled(LOG_USER_INTERFACE)) {
          debug_log::write("[windows_ui]msg received: " + std::to_string(message.message), LOG_USER_INTERFACE);
          debug_log::write("[windows_ui]hwnd_current: " + pointer_text(hwnd_current), LOG_USER_INTERFACE);
        }
        if (hwnd_current && IsDialogMessageW(hwnd_current, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      const ULONGLONG now = GetTickCount64();
      if (due(step_mark, now, step_interval_ms)) {
        step_mark = now;
        if (const int code = event_handler()) return code;
      }
      if (due(link_mark, now, link_check_interval_ms)) {
        link_mark = now;
        link_handoff_.check();
      }
    } catch (const std::exception& e) {
      debug_log::write(std::string("[windows_ui::run_message_loop] caught: ") + e.what(), LOG_ERRORS);
    } catch (...) {
      debug_log::write("[windows_ui::run_message_loop] caught an unknown exception", LOG_ERRORS);
    }
    input_may_wait = MsgWaitForMultipleObjectsEx(0, nullptr, input_wait_ms, QS_ALLINPUT | QS_POINTER | QS_TOUCH,
                                                 MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
  }
  return 0;
}

}  // namespace qv

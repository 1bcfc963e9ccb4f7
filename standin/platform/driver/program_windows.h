// The program's own windows as the user works them, and their message loop:
// closing, minimising and restoring windows, clicking controls, pressing
// keys, and handling a thread's messages without a loop of the program's.
// Like the shell's actions, these reach a window through its thread's queue.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/windows_types.h"

struct DPI_AWARENESS_CONTEXT__;

namespace platform::driver {

// Handles every message waiting for the calling thread (sent ones, posted
// ones, due timers) as a message loop would (TranslateMessage and
// DispatchMessageW; no dialog handling), and leaves WM_QUIT in the queue.
// Returns how many posted messages and timers it dispatched. For tests whose thread is the program's
// window thread and runs no loop of the program's.
std::size_t pump_messages();
// Whether the calling thread's queue holds WM_QUIT, and its code.
std::optional<int> quit_posted();

// The title bar's buttons: WM_SYSCOMMAND with SC_CLOSE or SC_MINIMIZE;
// restoring is the taskbar button's click, which brings the window to the
// front before SC_RESTORE. False for a window that is not the program's.
bool close_window(HWND window);
bool minimize_window(HWND window);
bool restore_window(HWND window);
// A click on a control (BM_CLICK; a static with SS_NOTIFY tells its parent
// STN_CLICKED): false, and nothing sent, when the control or a window above
// it is hidden or disabled.
bool click_control(HWND control);
// The pointer moves over the window (its centre): WM_SETCURSOR through its
// queue. False for a window that is not the program's.
bool point_over(HWND window);
// The system cursor shown now (IDC_ number), nullopt for none or another.
std::optional<WORD> current_cursor();
// Whether a progress bar's marquee runs (PBM_SETMARQUEE); nullopt for a
// window that is not one.
std::optional<bool> marquee_running(HWND progress_bar);
// A key pressed and let go (WM_KEYDOWN, WM_KEYUP) for the foreground
// window's thread: to its focus window, else its active window. False when
// the window in front is not the program's.
bool press_key(WORD virtual_key);
// Where the keys go now: the focus window of the foreground window's
// thread; null when none has the focus or the window in front is not the
// program's.
HWND key_focus();

struct program_window {
  std::wstring title;
  std::wstring class_name;
  DWORD thread_id;
  DWORD style;
  DWORD ex_style;
  RECT rect;  // as GetWindowRect gives it
  bool visible;
  bool minimized;
  std::optional<WORD> big_icon;  // WM_SETICON's, as resource numbers
  std::optional<WORD> small_icon;
};
std::optional<program_window> program_window_of(HWND window);

// What the program set up at its start (SetProcessDpiAwarenessContext,
// InitCommonControlsEx's ICC_ bits).
std::optional<DPI_AWARENESS_CONTEXT__*> dpi_awareness();
DWORD common_control_classes();
// The program's windows now, children included (not the web view
// runtime's message window).
std::size_t program_windows();

}  // namespace platform::driver

// Activation and the foreground, shared by the calls that change them. Each
// works under the desktop's lock and adds the WM_ACTIVATE messages it causes
// to `out`, to be delivered once the lock is released.
#pragma once

#include <vector>

#include "platform/detail/message_queues.h"

namespace platform::detail {

// Makes the window's top-level window the foreground one: the thread that
// was in front loses its active window, the window's thread activates it.
void change_foreground_locked(desktop& d, HWND window, delivery::how mode, std::vector<delivery>& out);
// The thread's active window (null: none), with WM_ACTIVATE to both.
void set_active_locked(desktop& d, DWORD tid, HWND window, delivery::how mode, std::vector<delivery>& out);
// Activates a window of the program as showing it does: in front only when
// its thread is in front or nothing is; otherwise nothing happens.
void activate_locked(desktop& d, HWND window, delivery::how mode, std::vector<delivery>& out);
// The window is hidden, minimised or going: it stops being active, and when
// it was in front the window in front before it comes back.
void leave_front_locked(desktop& d, HWND window, delivery::how mode, std::vector<delivery>& out);

// ShowWindow as the system's own calls use it (no injected failure).
BOOL show_window(HWND window, int command);

// The same for a call outside the lock (the driver's "the user brought this
// window to the front").
void bring_to_front(HWND window, delivery::how mode);

}  // namespace platform::detail

// The taskbar: whether it runs, the buttons it announces and the pieces that
// go with it when it restarts (tray icons, taskbar progress).
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {

bool taskbar_running();
// The taskbar's own window, made when first needed: clicks on the tray make
// it the foreground window, as a click on the real taskbar does.
HWND taskbar_window();
// A top-level window that gets a taskbar button was shown: the taskbar
// posts it the registered "TaskbarButtonCreated" once.
void note_window_shown(HWND window);

void forget_tray_icons();        // the taskbar's process ended
void forget_taskbar_progress();  // likewise

}  // namespace platform::detail

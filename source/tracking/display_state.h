// Whether the display is off: written by the assistant window when the system
// reports the display turning off or on, read by the scanner once per pass.
#pragma once

#include <atomic>

extern std::atomic<bool> display_off;

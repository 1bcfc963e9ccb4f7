// Whether the display is off, as the assistant window last heard.
#include "tracking/display_state.h"

std::atomic<bool> display_off{false};

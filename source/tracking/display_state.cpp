#include "tracking/display_state.h"

std::atomic<bool> display_off{false};

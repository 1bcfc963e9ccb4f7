// Whether the client logs at a moment: the one rule that the scanner, the
// status text and the tray icon all follow, so a change of the pause or
// schedule rules is made here alone.
#pragma once

#include "core/time_point.h"

class config;

namespace qv {

// Logging is on, not paused, and inside the schedule or its override.
bool is_logging_active(const config& cfg, time_point at);

}  // namespace qv

// The stand-in's thread ids: one per thread, multiples of 4 as the system's,
// below the ids of other applications' threads (0x10000 and up).
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {
DWORD current_thread_id();
}

// Synthesized input counts as input of the session.
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {
void note_input(DWORD tick_count);
}

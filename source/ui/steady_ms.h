// The interface's steady clock in milliseconds: the system's tick count,
// which never jumps with the wall clock (tests freeze and move it).
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace qv {

inline std::int64_t steady_ms() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace qv

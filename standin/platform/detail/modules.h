// The system libraries' module table, for GetModuleHandleW.
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {
// The module of a system library loaded now (by file name, any case, with
// or without ".dll"); null otherwise.
HMODULE loaded_system_module(LPCWSTR name);
}  // namespace platform::detail

// The running executable's full path in system form, as GetModuleFileNameW
// reports it (the driver's answer, else the sandbox's client path).
#pragma once

#include <string>

#include "platform/windows_types.h"

namespace platform::detail {
std::wstring executable_path();
// The executable's module handle (GetModuleHandleW of no name), the module
// the program's resources belong to.
HMODULE executable_module();
}  // namespace platform::detail

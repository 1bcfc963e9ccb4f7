// The running executable's full path in system form, as GetModuleFileNameW
// reports it (the driver's answer, else the sandbox's client path).
#pragma once

#include <string>

namespace platform::detail {
std::wstring executable_path();
}

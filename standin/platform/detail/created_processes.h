// The programs CreateProcessW started, for the stand-in's own actions on
// them (the web view's installer finishing).
#pragma once

#include <functional>
#include <string_view>

#include "platform/windows_types.h"

namespace platform::detail {
// Ends the first running program of that file name (any case) with the
// code, after running `first`. False when none runs.
bool end_created_process(std::wstring_view file_name, DWORD exit_code, const std::function<void()>& first);
}  // namespace platform::detail

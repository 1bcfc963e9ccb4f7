// Process-wide state of the stand-in: the sandbox root, the answers the driver
// set and the failures it injected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// UTF-8 path of the sandbox root, '/' separators, no trailing '/'.
std::string sandbox_root();

// Where the root's named mutexes and mappings live: outside the root, the
// same folder for every process of that root.
std::string named_objects_folder();

// A sandbox path as the system hands it out: '\' separators, no drive letter.
std::wstring to_system_path(const std::string& posix_path);

// The answer the driver set for a call, if any.
std::optional<std::wstring> answer_for(std::string_view call);

// Consumes one injected failure of `call`, if any is pending.
std::optional<std::int64_t> take_failure(std::string_view call);
// The same, with the failure's code as the thread's last error: true when
// the call must fail.
bool injected(std::string_view call);

}  // namespace platform::detail

// The share modes of the files the stand-in's handles hold open, for the
// other calls that open a file (starting a program, verifying a signature).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/windows_types.h"

namespace platform::detail {

// Whether an open of the file with this access and share mode would pass
// every handle open on it now. True for a missing file.
bool sharing_allows(const std::filesystem::path& path, DWORD desired_access, DWORD share_mode);

// The bytes of the file an opened-file handle holds; nullopt when the handle
// is not one, or was opened without read access.
std::optional<std::string> contents_of(HANDLE file);

}  // namespace platform::detail

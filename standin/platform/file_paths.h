// How the stand-in's file system sees a wide path: the path the wide-character
// file functions open. Separators '\' and '/' both work, as on Windows. On
// Windows the wide path is the system's own path.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {
#ifdef _WIN32
inline std::filesystem::path native_path(std::wstring_view path) { return std::filesystem::path(path); }
#else
std::filesystem::path native_path(std::wstring_view path);
#endif
}  // namespace platform

// How the stand-in's file system sees a wide path: the path the wide-character
// file functions open. Separators '\' and '/' both work, as on Windows.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {
std::filesystem::path native_path(std::wstring_view path);
}

#include "platform/file_paths.h"

#include <string>

#include "platform/detail/wide.h"

namespace platform {

std::filesystem::path native_path(std::wstring_view path) {
  std::string bytes = detail::units_to_utf8(path);
  for (auto& c : bytes)
    if (c == '\\') c = '/';
  // Built from bytes: a wide string never reaches std::filesystem here.
  return std::filesystem::path(std::move(bytes));
}

}  // namespace platform

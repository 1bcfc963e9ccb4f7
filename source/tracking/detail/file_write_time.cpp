// A file's last write time as a time point.
#include "tracking/detail/file_write_time.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/utf.h"
#include "platform/file_paths.h"

namespace qv::detail {

qv::time_point last_write_time(const std::string& path) {
  namespace fs = std::filesystem;
  using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(platform::native_path(util::utf8_to_wide(path)), ec);
  if (ec) throw fs::filesystem_error("last_write_time", fs::path(path), ec);
  return std::chrono::floor<ticks>(std::chrono::file_clock::to_sys(written)).time_since_epoch().count();
}

}  // namespace qv::detail

// A file's last write time as the client's time point.
#pragma once

#include <string>

#include "core/time_point.h"

namespace qv::detail {

// 100-ns ticks since 1970 UTC. Throws std::filesystem::filesystem_error
// named "last_write_time" when the file's status cannot be read.
qv::time_point last_write_time(const std::string& path);

}  // namespace qv::detail

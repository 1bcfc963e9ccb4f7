// The activity-file writer behind logger::write_csv_string_to_qv_activities_file,
// with the source of file names as a parameter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv::detail {

// Each call of `next_name` gives a candidate name without extension; a name
// whose file (or temporary file) already exists is passed over.
bool write_activity_file(std::string_view text, const std::function<std::string()>& next_name);

}  // namespace qv::detail

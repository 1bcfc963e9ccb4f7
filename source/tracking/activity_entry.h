// One activity: what had the focus, from when to when. The scanner fills it
// and turns it into one line of an activity file.
#pragma once

#include <string>

#include "core/time_point.h"

namespace qv {

class activity_entry {
 public:
  activity_entry();
  activity_entry(const activity_entry&) = default;
  activity_entry(activity_entry&&) = default;
  activity_entry& operator=(const activity_entry&) = default;
  activity_entry& operator=(activity_entry&&) = default;
  virtual ~activity_entry();

  // Empties every field but `trailing_field`; both times become invalid_time.
  void clear();

  // The twelve-field line ending in CR LF: application, version, reserved,
  // title, address, start, end, trailing and four empty fields. Throws (and
  // logs) when a time cannot be formatted or the line is not valid UTF-8;
  // the entry is never changed.
  std::string to_csv() const;

  // All UTF-8. The entry is open while `process_name` is non-empty.
  std::string application_name;
  std::string computer_name;
  std::string extended_info;
  std::string user_name;
  std::string process_name;
  std::string reserved_field;
  std::string application_version;
  std::string window_title;
  std::string trailing_field;
  qv::time_point start;
  qv::time_point end;
};

}  // namespace qv

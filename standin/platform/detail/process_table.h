// The other processes of the desktop, as the driver set them up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/windows_types.h"

namespace platform::detail {

struct process_record {
  DWORD pid = 0;
  std::wstring image_name;
  std::wstring path;  // system form, '\' separators
  driver::process_access access = driver::process_access::full;
};

// Records are never changed in place: a change replaces the record, so a
// caller keeps the one it found without copying its texts.
std::shared_ptr<const process_record> find_process(DWORD pid);
std::vector<process_record> all_processes();  // by pid

}  // namespace platform::detail

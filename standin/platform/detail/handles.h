// The stand-in's kernel handle table: every HANDLE the calls hand out names
// one object here until CloseHandle. Objects are shared, so a mapped view or
// a running call keeps its object alive after the handle is closed, as the
// system's reference counting does.
#pragma once

#include <memory>

#include "platform/windows_types.h"

namespace platform::detail {

class kernel_object {
 public:
  virtual ~kernel_object() = default;
};

HANDLE add_handle(std::shared_ptr<kernel_object> object);

// The object behind a handle when it is of type T, else null.
template <typename T>
std::shared_ptr<T> object_of(HANDLE handle);

std::shared_ptr<kernel_object> find_handle(HANDLE handle);

// False when the handle is not open.
bool remove_handle(HANDLE handle);

template <typename T>
std::shared_ptr<T> object_of(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(find_handle(handle));
}

}  // namespace platform::detail

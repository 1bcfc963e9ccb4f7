#include "platform/detail/handles.h"

#include <map>
#include <mutex>

#include "platform/driver.h"

namespace platform::detail {
namespace {

struct table {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<kernel_object>> objects;
  std::uintptr_t next = 0x100;
};

table& handles() {
  static table t;
  return t;
}

}  // namespace

HANDLE add_handle(std::shared_ptr<kernel_object> object) {
  auto& t = handles();
  std::lock_guard lock(t.mutex);
  // Handle values are multiples of 4, as the system's are.
  t.next += 4;
  t.objects.emplace(t.next, std::move(object));
  return reinterpret_cast<HANDLE>(t.next);
}

std::shared_ptr<kernel_object> find_handle(HANDLE handle) {
  auto& t = handles();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool remove_handle(HANDLE handle) {
  std::shared_ptr<kernel_object> object;  // destroyed outside the lock
  auto& t = handles();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  object = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace platform::detail

namespace platform::driver {

std::size_t open_handles() {
  auto& t = detail::handles();
  std::lock_guard lock(t.mutex);
  return t.objects.size();
}

void close_all_handles() {
  std::map<std::uintptr_t, std::shared_ptr<detail::kernel_object>> objects;
  {
    auto& t = detail::handles();
    std::lock_guard lock(t.mutex);
    objects.swap(t.objects);
  }
}

}  // namespace platform::driver

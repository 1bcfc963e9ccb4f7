#include "platform/icons.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/detail/icons.h"
#include "platform/detail/resets.h"
#include "platform/detail/resources.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

constexpr int system_icon_size = 32;

struct icon_object {
  platform::detail::icon_info info;
  bool shared;
};

struct icon_table {
  std::mutex mutex;
  std::map<HICON, icon_object> icons;
  std::map<std::tuple<bool, WORD, int>, HICON> shared;
  std::uintptr_t next = 0x10000;
};

icon_table& table() {
  static icon_table t;
  return t;
}

using platform::detail::injected;

HICON add_icon(icon_table& t, platform::detail::icon_info info, bool shared) {
  if (shared) {
    const auto key = std::make_tuple(info.system, info.resource, info.size);
    if (auto it = t.shared.find(key); it != t.shared.end()) return it->second;
  }
  t.next += 0x10;
  const auto icon = reinterpret_cast<HICON>(t.next);
  t.icons.emplace(icon, icon_object{info, shared});
  if (shared) t.shared.emplace(std::make_tuple(info.system, info.resource, info.size), icon);
  return icon;
}

// The icon the name stands for, or null with the last error set.
HICON load(HINSTANCE instance, LPCWSTR name, int size, bool default_size, bool shared) {
  const bool system = instance == nullptr;
  int first_size = system_icon_size;
  if (system) {
    const auto id = reinterpret_cast<ULONG_PTR>(name);
    if (!IS_INTRESOURCE(name) || id < 32512 || id > 32518) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  } else {
    auto resource = platform::detail::icon_resource_of(instance, name);
    if (!resource) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    if (!resource->sizes.empty()) first_size = resource->sizes.front();
  }
  if (size == 0) size = default_size ? system_icon_size : first_size;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return add_icon(t, {static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)), system, size}, shared);
}

}  // namespace

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (injected("LoadIconW")) return nullptr;
  return load(instance, name, system_icon_size, true, true);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int /*height*/, UINT flags) {
  if (injected("LoadImageW")) return nullptr;
  if (type != IMAGE_ICON) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return load(instance, name, width, (flags & LR_DEFAULTSIZE) != 0, (flags & LR_SHARED) != 0);
}

BOOL DestroyIcon(HICON icon) {
  if (injected("DestroyIcon")) return FALSE;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.icons.find(icon);
  if (it == t.icons.end()) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (!it->second.shared) t.icons.erase(it);
  return TRUE;
}

namespace platform::detail {

std::optional<icon_info> icon_info_of(HICON icon) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.icons.find(icon);
  if (it == t.icons.end()) return std::nullopt;
  return it->second.info;
}

void reset_icons() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.icons.clear();
  t.shared.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::size_t live_icons() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  std::size_t count = 0;
  for (const auto& [handle, icon] : t.icons)
    if (!icon.shared) ++count;
  return count;
}

}  // namespace platform::driver

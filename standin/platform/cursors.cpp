#include "platform/cursors.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

constexpr std::uintptr_t cursor_base = 0x7A0000;

struct pointer_shape {
  std::mutex mutex;
  HCURSOR shown = nullptr;
};

pointer_shape& shape() {
  static pointer_shape s;
  return s;
}

bool system_cursor(WORD id) { return id == 32512 || id == 32513 || id == 32649; }

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (auto failure = platform::detail::take_failure("LoadCursorW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return nullptr;
  }
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  if (instance || !IS_INTRESOURCE(name) || !system_cursor(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(cursor_base + id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = shape();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.shown, cursor);
}

namespace platform::detail {

void reset_cursors() {
  auto& s = shape();
  std::lock_guard lock(s.mutex);
  s.shown = nullptr;
}

}  // namespace platform::detail

namespace platform::driver {

std::optional<WORD> current_cursor() {
  auto& s = shape();
  std::lock_guard lock(s.mutex);
  const auto value = reinterpret_cast<std::uintptr_t>(s.shown);
  if (value <= cursor_base || !system_cursor(static_cast<WORD>(value - cursor_base))) return std::nullopt;
  return static_cast<WORD>(value - cursor_base);
}

}  // namespace platform::driver

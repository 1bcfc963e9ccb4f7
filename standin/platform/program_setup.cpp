#include "platform/program_setup.h"

#include <mutex>
#include <optional>

#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

struct setup_state {
  std::mutex mutex;
  std::optional<DPI_AWARENESS_CONTEXT> awareness;
  DWORD control_classes = 0;
};

setup_state& state() {
  static setup_state s;
  return s;
}

}  // namespace

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  if (auto failure = platform::detail::take_failure("SetProcessDpiAwarenessContext")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  const auto value = reinterpret_cast<std::intptr_t>(context);
  if (value < -5 || value > -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.awareness) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.awareness = context;
  return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  if (platform::detail::take_failure("InitCommonControlsEx")) return FALSE;
  if (!controls || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.control_classes |= controls->dwICC;
  return TRUE;
}

namespace platform::detail {

void reset_program_setup() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.awareness.reset();
  s.control_classes = 0;
}

}  // namespace platform::detail

namespace platform::driver {

std::optional<DPI_AWARENESS_CONTEXT> dpi_awareness() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.awareness;
}

DWORD common_control_classes() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.control_classes;
}

}  // namespace platform::driver

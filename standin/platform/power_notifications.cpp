#include "platform/power_notifications.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/detail/desktop.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"
#include "platform/messages.h"

namespace {

struct registration {
  HWND window;
  GUID setting;
};

struct power_state {
  std::mutex mutex;
  std::map<HPOWERNOTIFY, registration> registrations;
  std::uintptr_t next = 0x50000;
  platform::driver::display_state display = platform::driver::display_state::on;
};

power_state& state() {
  static power_state s;
  return s;
}

std::optional<BYTE> value_of(const GUID& setting, platform::driver::display_state display) {
  if (setting == GUID_CONSOLE_DISPLAY_STATE) return static_cast<BYTE>(display);
  if (setting == GUID_MONITOR_POWER_ON)
    return static_cast<BYTE>(display == platform::driver::display_state::off ? 0 : 1);
  return std::nullopt;
}

// The system sends these from a thread of its own: they reach the window
// through its queue, and the setting's data lives as long as the message.
void notify(const registration& r, platform::driver::display_state display) {
  const auto value = value_of(r.setting, display);
  if (!value) return;
  auto data = std::make_shared<std::vector<BYTE>>(sizeof(POWERBROADCAST_SETTING));
  POWERBROADCAST_SETTING setting{r.setting, 1, {*value}};
  std::memcpy(data->data(), &setting, sizeof setting);
  platform::detail::deliver({platform::detail::delivery::how::system, r.window, WM_POWERBROADCAST,
                             PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(data->data()), data});
}

}  // namespace

HPOWERNOTIFY RegisterPowerSettingNotification(HANDLE recipient, LPCGUID setting, DWORD flags) {
  if (auto failure = platform::detail::take_failure("RegisterPowerSettingNotification")) {
    SetLastError(static_cast<DWORD>(*failure));
    return nullptr;
  }
  const auto window = static_cast<HWND>(recipient);
  if (flags != DEVICE_NOTIFY_WINDOW_HANDLE || !setting) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!platform::detail::is_own_window(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  registration r{window, *setting};
  HPOWERNOTIFY handle;
  platform::driver::display_state display;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.next += 0x10;
    handle = reinterpret_cast<HPOWERNOTIFY>(s.next);
    s.registrations.emplace(handle, r);
    display = s.display;
  }
  notify(r, display);
  return handle;
}

BOOL UnregisterPowerSettingNotification(HPOWERNOTIFY registration_handle) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.registrations.erase(registration_handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace platform::detail {

void reset_power_notifications() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.registrations.clear();
  s.display = driver::display_state::on;
}

}  // namespace platform::detail

namespace platform::driver {

void set_display_state(display_state display) {
  std::vector<registration> registered;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.display = display;
    for (const auto& [handle, r] : s.registrations) registered.push_back(r);
  }
  for (const auto& r : registered) notify(r, display);
}

std::size_t power_registrations() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.registrations.size();
}

}  // namespace platform::driver

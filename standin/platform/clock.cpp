#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/detail/clock.h"
#include "platform/detail/message_queues.h"
#include "platform/driver.h"

namespace {

// 1601-01-01 to 1970-01-01 in 100-ns intervals.
constexpr std::int64_t epoch_difference = 116'444'736'000'000'000;

// No frozen tick count.
constexpr ULONGLONG running_ticks = ~ULONGLONG{0};

// No frozen wall clock (a moment no test sets: the first tick of year -29,000).
constexpr std::int64_t running_wall = std::numeric_limits<std::int64_t>::min();

struct clock_state {
  std::mutex mutex;
  // Both read without the lock: the client reads them several times a
  // wake-up. Written under the lock, so that advancing adds to what is there.
  std::atomic<std::int64_t> frozen_wall{running_wall};  // 100-ns ticks since 1970
  std::atomic<ULONGLONG> frozen_ticks{running_ticks};
  std::function<void(DWORD)> sleep_hook;
};

clock_state& clocks() {
  static clock_state s;
  return s;
}

platform::driver::file_time real_now() {
  return std::chrono::time_point_cast<platform::driver::ticks>(std::chrono::system_clock::now());
}

platform::driver::file_time wall_now() {
  const std::int64_t frozen = clocks().frozen_wall.load();
  return frozen != running_wall ? platform::driver::file_time(platform::driver::ticks(frozen)) : real_now();
}

void set_frozen_wall(clock_state& s, platform::driver::file_time at) {
  const std::int64_t value = at.time_since_epoch().count();
  s.frozen_wall = value == running_wall ? running_wall + 1 : value;
}

// The uptime counter starts well away from zero, as on a machine that has
// been on for a while.
ULONGLONG real_ticks() {
  static const auto start = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return 3'600'000ULL + static_cast<ULONGLONG>(elapsed.count());
}

}  // namespace

void GetSystemTimePreciseAsFileTime(FILETIME* time) {
  const std::int64_t since_1970 = wall_now().time_since_epoch().count();
  auto value = static_cast<std::uint64_t>(since_1970 + epoch_difference);
  time->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

void GetSystemTimeAsFileTime(FILETIME* time) { GetSystemTimePreciseAsFileTime(time); }

ULONGLONG GetTickCount64() {
  const ULONGLONG frozen = clocks().frozen_ticks.load();
  return frozen != running_ticks ? frozen : real_ticks();
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu); }

void Sleep(DWORD milliseconds) {
  std::function<void(DWORD)> hook;
  {
    auto& s = clocks();
    std::lock_guard lock(s.mutex);
    hook = s.sleep_hook;
  }
  if (hook) {
    hook(milliseconds);  // the test's stand-in for the wait
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform::driver {

void freeze_clock(file_time at) {
  auto& s = clocks();
  std::lock_guard lock(s.mutex);
  set_frozen_wall(s, at);
}

void advance_clock(std::chrono::nanoseconds by) {
  auto& s = clocks();
  std::lock_guard lock(s.mutex);
  set_frozen_wall(s, wall_now() + std::chrono::duration_cast<ticks>(by));
}

void unfreeze_clock() {
  auto& s = clocks();
  std::lock_guard lock(s.mutex);
  s.frozen_wall = running_wall;
}

// Waiting message loops look at the tick count again after every change, so
// a test that moves it wakes them (outside the clock's lock: they read it).
void freeze_tick_count(ULONGLONG milliseconds) {
  {
    auto& s = clocks();
    std::lock_guard lock(s.mutex);
    s.frozen_ticks = milliseconds == running_ticks ? running_ticks - 1 : milliseconds;
  }
  detail::wake_message_waiters();
}

void advance_tick_count(ULONGLONG milliseconds) {
  {
    auto& s = clocks();
    std::lock_guard lock(s.mutex);
    const ULONGLONG frozen = s.frozen_ticks.load();
    const ULONGLONG ticks = (frozen != running_ticks ? frozen : real_ticks()) + milliseconds;
    s.frozen_ticks = ticks == running_ticks ? running_ticks - 1 : ticks;
  }
  detail::wake_message_waiters();
}

void unfreeze_tick_count() {
  {
    auto& s = clocks();
    std::lock_guard lock(s.mutex);
    s.frozen_ticks = running_ticks;
  }
  detail::wake_message_waiters();
}

void set_sleep_hook(std::function<void(DWORD milliseconds)> hook) {
  auto& s = clocks();
  std::lock_guard lock(s.mutex);
  s.sleep_hook = std::move(hook);
}

}  // namespace platform::driver

namespace platform::detail {

bool tick_count_frozen() { return clocks().frozen_ticks.load() != running_ticks; }

}  // namespace platform::detail

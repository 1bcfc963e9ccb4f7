// A scripted desktop for scanner tests: a frozen wall clock and tick count
// that move together, the user's input, and foreground windows of the
// stand-in. Nothing sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/time_point.h"
#include "platform/driver.h"

namespace qv_test {

class scan_desktop {
 public:
  // 2026-03-02 09:00:00 UTC.
  static constexpr std::int64_t start_seconds = 1'772'442'000;

  scan_desktop() {
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds_)));
    platform::driver::freeze_tick_count(tick_);
    platform::driver::set_last_input_tick(static_cast<DWORD>(tick_));
  }

  // Time passes; the user typed at its end unless `input` is false.
  void wait(std::int64_t seconds, bool input = true) {
    seconds_ += seconds;
    tick_ += static_cast<ULONGLONG>(seconds) * 1000;
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds_)));
    platform::driver::freeze_tick_count(tick_);
    if (input) platform::driver::set_last_input_tick(static_cast<DWORD>(tick_));
  }
  // The tick count alone moves on, as a message loop's short waits need.
  void wait_ticks(ULONGLONG milliseconds) {
    tick_ += milliseconds;
    platform::driver::freeze_tick_count(tick_);
  }
  // The wall clock alone jumps; the tick count and the input stay.
  void set_clock(std::int64_t seconds) {
    seconds_ = seconds;
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds_)));
  }

  HWND show(DWORD pid, const std::string& image, const std::string& title) {
    platform::driver::add_process({pid, image, "\\Apps\\" + image});
    HWND window = platform::driver::add_window({.pid = pid, .title = title});
    platform::driver::set_foreground_window(window);
    return window;
  }
  // A window whose process the system cannot name.
  HWND show_unnamed(DWORD pid, const std::string& title) {
    HWND window = platform::driver::add_window({.pid = pid, .title = title});
    platform::driver::set_foreground_window(window);
    return window;
  }

  std::int64_t seconds() const { return seconds_; }
  qv::time_point now() const { return qv::seconds(seconds_); }

 private:
  std::int64_t seconds_ = start_seconds;
  ULONGLONG tick_ = 50'000'000;
};

}  // namespace qv_test

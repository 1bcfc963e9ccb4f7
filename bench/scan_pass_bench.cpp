// One scan pass over a still desktop (the common case: the same window as a
// second ago) against the stand-in's own platform calls that such a pass
// makes, made directly. The counter "ratio_to_platform_calls" is the pass's
// time over the calls' time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_root.h"
#include "core/config.h"
#include "core/time_point.h"
#include "core/windows/windows_system.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/activities_manager.h"
#include "tracking/scanner.h"
#include "tracking/windows/windows_grabber.h"

namespace {

// What a still pass asks the system: four clock reads, two idle-time reads,
// and twice the foreground process (window, its process) and the foreground
// window's title. The process's name is not asked again while the same
// window and process stay in front.
void platform_calls_of_a_still_pass() {
  FILETIME time{};
  for (int i = 0; i < 4; ++i) GetSystemTimePreciseAsFileTime(&time);
  benchmark::DoNotOptimize(time);
  for (int i = 0; i < 2; ++i) {
    LASTINPUTINFO input{sizeof(LASTINPUTINFO), 0};
    GetLastInputInfo(&input);
    benchmark::DoNotOptimize(GetTickCount() - input.dwTime);
  }
  for (int i = 0; i < 2; ++i) {
    HWND window = GetForegroundWindow();
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    benchmark::DoNotOptimize(pid);

    window = GetForegroundWindow();
    benchmark::DoNotOptimize(GetWindow(window, GW_OWNER));
    wchar_t title[1024] = {};
    GetWindowTextW(window, title, 1024);
    benchmark::DoNotOptimize(title);
  }
}

void BM_ScanPassOnAStillDesktop(benchmark::State& state) {
  bench_root root;
  platform::driver::reset_desktop();
  config& c = config::instance();
  c.debug_log_level.set(LOG_ERRORS);
  c.account_key.set("account");
  c.data_key.set("data");
  c.paused_until.set(0);
  c.logging_schedule_override_until.set(0);
  c.logging_schedule_enabled.set(false);
  platform::driver::add_process({4242, "notepad.exe", "\\Apps\\notepad.exe"});
  platform::driver::set_foreground_window(platform::driver::add_window({.pid = 4242, .title = "Report.txt - Notepad"}));

  auto activities = std::make_shared<qv::activities_manager>();
  scanner s(activities);
  s.scan();  // starts the entry
  s.scan();

  using clock = std::chrono::steady_clock;
  clock::duration passes{};
  clock::duration calls{};
  for (auto _ : state) {
    const auto start = clock::now();
    s.scan();
    passes += clock::now() - start;

    state.PauseTiming();
    const auto reference_start = clock::now();
    platform_calls_of_a_still_pass();
    calls += clock::now() - reference_start;
    state.ResumeTiming();
  }
  if (activities->size() != 0) state.SkipWithError("a still pass wrote a line");
  state.counters["ratio_to_platform_calls"] =
      calls.count() > 0 ? static_cast<double>(passes.count()) / static_cast<double>(calls.count()) : 0;
}
BENCHMARK(BM_ScanPassOnAStillDesktop)->Unit(benchmark::kMicrosecond);

void BM_PlatformCallsOfAStillPass(benchmark::State& state) {
  bench_root root;
  platform::driver::reset_desktop();
  platform::driver::add_process({4242, "notepad.exe", "\\Apps\\notepad.exe"});
  platform::driver::set_foreground_window(platform::driver::add_window({.pid = 4242, .title = "Report.txt - Notepad"}));
  for (auto _ : state) platform_calls_of_a_still_pass();
}
BENCHMARK(BM_PlatformCallsOfAStillPass)->Unit(benchmark::kMicrosecond);

// The same pass's questions through the client's own helpers (the grabber,
// the idle time, the clock), without the scanner's logic: where the time
// between the two benchmarks above goes.
void BM_ClientSamplesOfAStillPass(benchmark::State& state) {
  bench_root root;
  platform::driver::reset_desktop();
  config::instance().debug_log_level.set(LOG_ERRORS);
  platform::driver::add_process({4242, "notepad.exe", "\\Apps\\notepad.exe"});
  platform::driver::set_foreground_window(platform::driver::add_window({.pid = 4242, .title = "Report.txt - Notepad"}));
  qv::windows_grabber grabber;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(qv::now());
    for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(windows_system::get_idle_seconds());
    for (int i = 0; i < 2; ++i) {
      benchmark::DoNotOptimize(grabber.get_process_id());
      benchmark::DoNotOptimize(grabber.get_window_title());
    }
  }
}
BENCHMARK(BM_ClientSamplesOfAStillPass)->Unit(benchmark::kMicrosecond);

}  // namespace

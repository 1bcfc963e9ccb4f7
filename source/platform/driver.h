// The test driver of the platform stand-in: sets the desktop's state and
// injects failures. Only tests and tools include this; production code never.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windows_types.h"

namespace platform::driver {

// The sandbox folder everything of the stand-in lives under (UTF-8). The
// default comes from QV_PLATFORM_ROOT, else a folder under the home folder.
void set_root(const std::string& utf8_path);
std::string root();

// Makes the named call fail with `code` (a last-error value or an HRESULT,
// whichever the call reports) for its next `times` calls; times < 0: until
// cleared. Names are the calls' own, e.g. "GetTempPathW".
void fail(std::string_view call, std::int64_t code, int times = -1);
void clear_failure(std::string_view call);

// Makes a query answer the given text instead of the sandbox's default:
// "SHGetKnownFolderPath" (local application data), "GetTempPathW",
// "GetModuleFileNameW".
void answer(std::string_view call, std::wstring text);

// Forgets every answer and injected failure.
void reset_calls();

// The wall clock: frozen at a moment, moved, or back to the real clock. Its
// 100-ns ticks reach past the year 3000, which nanosecond clocks do not.
using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using file_time = std::chrono::sys_time<ticks>;
void freeze_clock(file_time at);
void advance_clock(std::chrono::nanoseconds by);
void unfreeze_clock();

// The millisecond tick count (GetTickCount64; GetTickCount is its low 32 bits).
void freeze_tick_count(ULONGLONG milliseconds);
void unfreeze_tick_count();

// The machine's time zone, as a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3".
void set_time_zone(const std::string& posix_rule);

}  // namespace platform::driver

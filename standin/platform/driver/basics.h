// The driver's basics: the sandbox root, injected failures and answers, call
// hooks, the clocks, the time zone, waits, the desktop's reset and handles.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/windows_types.h"

namespace platform::driver {

// The sandbox folder everything of the stand-in lives under (UTF-8). The
// default comes from QV_PLATFORM_ROOT, else a folder under the home folder.
void set_root(const std::string& utf8_path);
std::string root();
// The folder of the root's named mutexes and mappings, which lies outside
// the root as the system's namespace lies outside the user's folders.
std::string named_objects_folder();

// Makes the named call fail with `code` (a last-error value or an HRESULT,
// whichever the call reports) for its next `times` calls; times < 0: until
// cleared; the first `after` calls still succeed. Names are the calls' own,
// e.g. "GetTempPathW"; methods of COM interfaces are "Interface::Method".
void fail(std::string_view call, std::int64_t code, int times = -1, int after = 0);
void clear_failure(std::string_view call);

// Makes a query answer the given text instead of the sandbox's default:
// "SHGetKnownFolderPath" (local application data), "GetTempPathW",
// "GetModuleFileNameW".
void answer(std::string_view call, std::wstring text);

// Runs the hook at the start of each call of that name, where the call
// looks for an injected failure (before any lock of the file, process and
// signing calls); calls the hook makes run no hooks. Tests use it to act
// between two calls of the client. Null removes it.
void before_call(std::string_view call, std::function<void()> hook);

// Forgets every answer, injected failure and hook.
void reset_calls();

// The wall clock: frozen at a moment, moved, or back to the real clock. Its
// 100-ns ticks reach past the year 3000, which nanosecond clocks do not.
using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using file_time = std::chrono::sys_time<ticks>;
void freeze_clock(file_time at);
void advance_clock(std::chrono::nanoseconds by);
void unfreeze_clock();

// The millisecond tick count (GetTickCount64; GetTickCount is its low 32 bits).
// Message waits and timers follow it: a loop waiting on a frozen count
// sleeps until the count is moved (or a message comes), whatever the time.
void freeze_tick_count(ULONGLONG milliseconds);
void advance_tick_count(ULONGLONG milliseconds);  // freezes it first, where it is
void unfreeze_tick_count();

// The machine's time zone, as a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3".
void set_time_zone(const std::string& posix_rule);

// Sleep calls the hook instead of waiting (null: real waits again). Tests use
// it to skip waits and to change the desktop while the client waits.
void set_sleep_hook(std::function<void(DWORD milliseconds)> hook);

// Back to an empty desktop: no windows (the program's included, with their
// queues' messages and timers and its window classes), processes, version
// resources, accessibility trees, DDE servers and objects, tray icons,
// menus, icons, power registrations, recorded calls or open handles; a
// running taskbar, the display on; the default user, computer, session,
// token, WMI data, COM security and ANSI code page; the calling thread
// outside COM; an empty clipboard and no global memory. Registered window messages and the program's resources stay.
void reset_desktop();

// ---- Handles
std::size_t open_handles();  // kernel and registry handles not yet closed
void close_all_handles();
std::size_t live_icons();  // icons loaded unshared and not yet destroyed

}  // namespace platform::driver

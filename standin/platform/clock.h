// The system's clocks. The wall clock is the one behind every "now" of the
// client; the driver can freeze and move it. Tick counts are milliseconds
// since the system started and wrap at 2^32 like Windows' 32-bit count.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

// 100-ns intervals since 1601-01-01 UTC.
void GetSystemTimePreciseAsFileTime(FILETIME* time);
void GetSystemTimeAsFileTime(FILETIME* time);

DWORD GetTickCount();
ULONGLONG GetTickCount64();

void Sleep(DWORD milliseconds);

#endif  // _WIN32

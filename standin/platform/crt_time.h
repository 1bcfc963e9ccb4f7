// The Windows C runtime's 64-bit time conversions, with its range limits:
// local time is formed only for 0 .. 32,536,799,999 seconds, and local
// composition fails (-1) for a year field before 1969 or a result outside
// that range.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include <ctime>

#include "platform/windows_types.h"

inline constexpr __time64_t CRT_MAX_TIME64 = 32'536'799'999;

// On failure every field is set to -1 and EINVAL is returned.
errno_t _localtime64_s(std::tm* result, const __time64_t* time);
errno_t _gmtime64_s(std::tm* result, const __time64_t* time);
__time64_t _mktime64(std::tm* fields);
__time64_t _mkgmtime64(std::tm* fields);

// The runtime's message text for an error number.
errno_t strerror_s(char* buffer, std::size_t size, int error_number);

#endif  // _WIN32

// Level bits of debug-log lines. A line is written when its level has
// LOG_ALWAYS or shares a bit with the debug_log_level setting.
#pragma once

#include <cstdint>

using log_level = std::uint32_t;

inline constexpr log_level LOG_ALWAYS = 0x1;
inline constexpr log_level LOG_ERRORS = 0x2;
inline constexpr log_level LOG_WARNINGS = 0x4;
inline constexpr log_level LOG_SCAN_INFORMATION = 0x8;
inline constexpr log_level LOG_DEBUG_STATEMENTS = 0x10;
inline constexpr log_level LOG_CDTOR = 0x20;
inline constexpr log_level LOG_USER_INTERFACE = 0x40;
inline constexpr log_level LOG_NETWORK = 0x80;
inline constexpr log_level LOG_SERVICE = 0x100;
inline constexpr log_level LOG_URL_CAPTURING = 0x200;
inline constexpr log_level LOG_USER_1 = 0x1000;
inline constexpr log_level LOG_USER_2 = 0x2000;
inline constexpr log_level LOG_USER_3 = 0x4000;
inline constexpr log_level LOG_USER_4 = 0x8000;

// Combinations, named for what their lines are about.
inline constexpr log_level LOG_NETWORK_ERRORS = LOG_ERRORS | LOG_NETWORK;                    // 130
inline constexpr log_level LOG_NETWORK_WARNINGS = LOG_WARNINGS | LOG_NETWORK;                // 132
inline constexpr log_level LOG_INTERFACE_NETWORK = LOG_USER_INTERFACE | LOG_NETWORK;         // 192
inline constexpr log_level LOG_SERVICE_CALLS = LOG_NETWORK | LOG_SERVICE;                    // 384
inline constexpr log_level LOG_SERVICE_ERRORS = LOG_ERRORS | LOG_NETWORK | LOG_SERVICE;      // 386
inline constexpr log_level LOG_SERVICE_WARNINGS = LOG_WARNINGS | LOG_NETWORK | LOG_SERVICE;  // 388

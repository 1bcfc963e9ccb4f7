// The log-on session: the user and computer names, the terminal-services
// session calls, and the time of the last input.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr DWORD UNLEN = 256;
inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// *size is the buffer's size in characters. Success returns exactly TRUE (1)
// and sets *size to the characters written with the zero; a small buffer
// gives FALSE, ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);

// Success sets *size to the length without the zero; a small buffer gives
// FALSE, ERROR_BUFFER_OVERFLOW and the size needed with the zero.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

inline const HANDLE WTS_CURRENT_SERVER_HANDLE = nullptr;
inline constexpr DWORD WTS_NO_CONSOLE_SESSION = 0xFFFFFFFF;

enum WTS_INFO_CLASS {
  WTSInitialProgram = 0,
  WTSApplicationName = 1,
  WTSWorkingDirectory = 2,
  WTSOEMId = 3,
  WTSSessionId = 4,
  WTSUserName = 5,
  WTSWinStationName = 6,
  WTSDomainName = 7,
};

// The session attached to the physical console; WTS_NO_CONSOLE_SESSION
// (0xFFFFFFFF) while none is (a session switch in progress).
DWORD WTSGetActiveConsoleSessionId();

// WTSUserName, WTSDomainName and WTSSessionId of a session of this server.
// The buffer is allocated by the call and freed with WTSFreeMemory; *bytes
// counts the zero. FALSE with ERROR_FILE_NOT_FOUND for a session that does
// not exist.
BOOL WTSQuerySessionInformationW(HANDLE server, DWORD session_id, WTS_INFO_CLASS info_class, LPWSTR* buffer,
                                 DWORD* bytes);
void WTSFreeMemory(void* memory);

struct LASTINPUTINFO {
  UINT cbSize;
  DWORD dwTime;  // GetTickCount() at the last input event of the session
};

// FALSE with ERROR_INVALID_PARAMETER unless cbSize is sizeof(LASTINPUTINFO).
BOOL GetLastInputInfo(LASTINPUTINFO* info);

#endif  // _WIN32

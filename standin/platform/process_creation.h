// Starting another program. The stand-in records every call for the driver;
// the program itself runs only when a test names a real program to stand
// for it.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/messages.h"
#include "platform/windows_types.h"

inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
// What GetExitCodeProcess gives while the process runs.
inline constexpr DWORD STILL_ACTIVE = 259;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Without an application name the program is the command line's first
// token (quoted or up to the first blank; ".exe" added when it has no
// extension). The command line must be writable, as the system may change
// it in place. FALSE with ERROR_FILE_NOT_FOUND when the program's file does
// not exist, ERROR_SHARING_VIOLATION when a handle open on it writes it or
// does not share reading, ERROR_INVALID_PARAMETER without a command line and
// application.
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, STARTUPINFOW* startup_info,
                    PROCESS_INFORMATION* process_information);

// For a process handle: WAIT_OBJECT_0 once the process has ended,
// WAIT_TIMEOUT when the time (real milliseconds; INFINITE: none) passed
// first. WAIT_FAILED with ERROR_INVALID_HANDLE for any other handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while it runs. FALSE with ERROR_INVALID_HANDLE for a handle
// that is no process's.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);

#endif  // _WIN32

// Processes of the desktop and the process-status calls on them.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;

// The pseudo handle of the calling process (-1); closing it does nothing.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
// The stand-in's own numbering, the ids its window calls report.
DWORD GetCurrentThreadId();

// Null with ERROR_INVALID_PARAMETER for process 0 and for an unknown pid,
// ERROR_ACCESS_DENIED when a protected process is asked for more than
// PROCESS_QUERY_LIMITED_INFORMATION.
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD process_id);

// The first module is the executable. `bytes` is the size of `modules` in
// bytes; *needed receives the size the whole list takes. FALSE with
// ERROR_PARTIAL_COPY for a process whose modules this client cannot read
// (another bitness), ERROR_ACCESS_DENIED without PROCESS_VM_READ.
BOOL K32EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD needed);

// A null module is the executable. The text is cut to size - 1 characters
// and ended by a zero; the result is the number of characters copied, 0 on
// failure.
DWORD K32GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR base_name, DWORD size);
DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR file_name, DWORD size);

#endif  // _WIN32

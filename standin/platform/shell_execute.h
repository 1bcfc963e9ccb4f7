// Opening a file, folder or address through the shell. The stand-in opens
// nothing: it records each call and answers what the driver scripted
// (success by default).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

// ShellExecuteW's errors (results of 32 and below).
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_PNF = 3;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_OOM = 8;
inline constexpr INT_PTR SE_ERR_SHARE = 26;
inline constexpr INT_PTR SE_ERR_ASSOCINCOMPLETE = 27;
inline constexpr INT_PTR SE_ERR_DDETIMEOUT = 28;
inline constexpr INT_PTR SE_ERR_DDEFAIL = 29;
inline constexpr INT_PTR SE_ERR_DDEBUSY = 30;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;
inline constexpr INT_PTR SE_ERR_DLLNOTFOUND = 32;

// A result above 32 (as an HINSTANCE) is success; at or below it the last
// error is set to the matching system error.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);

#endif  // _WIN32

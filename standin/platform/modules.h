// The system's libraries a program loads by name and the functions it
// looks up in them. The stand-in knows "dwmapi.dll" (DwmSetWindowAttribute);
// the driver can take a library away, as an older or stripped system lacks it.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

using FARPROC = INT_PTR (*)();

// Loads the library (counting its loads) and gives its module; null with
// ERROR_MOD_NOT_FOUND for a library the system lacks.
HMODULE LoadLibraryW(LPCWSTR file_name);
// The function of that exported name; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Counts a load down. FALSE with ERROR_INVALID_HANDLE for a module that is
// not loaded.
BOOL FreeLibrary(HMODULE module);

#endif  // _WIN32

// Known folders, the temporary path and the executable's path. All live under
// the sandbox root and are handed out as Windows would: '\' separators.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
// {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

// On success *path receives a CoTaskMemAlloc'd text; on failure it is null.
// E_INVALIDARG for a folder the system does not have.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);

// Returns the length without the terminating zero; when the buffer is too
// small, the size needed with it, leaving the buffer alone; 0 on failure.
DWORD GetTempPathW(DWORD buffer_length, LPWSTR buffer);

// A null module is the running executable. A path longer than the buffer is
// cut to size - 1 characters, the size is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// The system folder, <root>/Windows/System32 in system form (or the driver's
// answer). The length without the zero; when the buffer is too small, the
// size needed with it.
DWORD GetSystemDirectoryW(LPWSTR buffer, UINT size);
// The shared Windows folder, <root>/Windows in system form (or the driver's
// answer), where explorer.exe lives; lengths as GetSystemDirectoryW's.
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);

#endif  // _WIN32

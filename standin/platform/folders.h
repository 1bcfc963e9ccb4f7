// Creating folders with a security descriptor, written in the system's
// descriptor language (SDDL), and full paths. The stand-in models one kind
// of descriptor: a protected access list that grants only the owner ("OW")
// makes a folder only its owner may enter (0700); any other gives the usual
// rights.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

using PSECURITY_DESCRIPTOR = void*;
using PULONG = ULONG*;

inline constexpr DWORD SDDL_REVISION_1 = 1;

// The descriptor is LocalAlloc'd; free it with LocalFree. FALSE with
// ERROR_INVALID_PARAMETER for text it cannot read.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size);

// FALSE with ERROR_ALREADY_EXISTS when anything has that name (a link
// included), ERROR_PATH_NOT_FOUND when the parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);

// The path made full (relative ones against the current folder, in the
// system's form) with "." and ".." resolved and '\' separators. Returns its
// length without the zero, or the size needed with the zero when the buffer
// is too small; `file_part` (optional) points at the last component.
DWORD GetFullPathNameW(LPCWSTR file_name, DWORD buffer_units, LPWSTR buffer, LPWSTR* file_part);

#endif  // _WIN32

// Named mutexes and file mappings on the paging file, shared by every
// process of the sandbox: a name exists while some process holds a handle
// to it (or a view of it), and goes when the last holder closes it or dies.
// Names are case-sensitive; "Local\" is the session's namespace (as is a
// name without prefix), "Global\" the machine's.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// A handle and last error 0 when the mutex is new; a handle to the existing
// one and ERROR_ALREADY_EXISTS (ownership not granted) when it existed.
// Null with ERROR_INVALID_HANDLE when the name belongs to a file mapping,
// ERROR_PATH_NOT_FOUND for a '\' in the name after its prefix.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);

// Only the paging file (INVALID_HANDLE_VALUE) backs a mapping here. A new
// mapping is all zero and last error 0; an existing one keeps its size and
// content and gives ERROR_ALREADY_EXISTS. A zero size is
// ERROR_INVALID_PARAMETER.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCWSTR name);

// Null with ERROR_FILE_NOT_FOUND when no mapping of that name exists.
HANDLE OpenFileMappingW(DWORD desired_access, BOOL inherit_handle, LPCWSTR name);

// A zero size maps the rest of the mapping from the offset, which must be a
// multiple of 65,536 (ERROR_MAPPED_ALIGNMENT). A view past the mapping's end
// is ERROR_ACCESS_DENIED. The view keeps the mapping alive after its handle
// is closed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low, SIZE_T bytes);

// FALSE with ERROR_INVALID_ADDRESS for an address that is not a view's start.
BOOL UnmapViewOfFile(LPCVOID base_address);

#endif  // _WIN32

// Opening files and folders: for their identity (which volume an object lies
// on and its file index there, so that two ways of writing one path can be
// compared), and with the system's share modes, which decide whether others
// may read, write, replace or delete a file while a handle is open. The
// stand-in neither reads nor writes through these handles.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_EXECUTE = 0x0020;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
// Needed to open a folder.
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for a missing object,
// ERROR_PATH_NOT_FOUND when its folder is missing, ERROR_FILE_EXISTS for
// CREATE_NEW on an existing one, ERROR_ACCESS_DENIED for a folder opened
// without FILE_FLAG_BACKUP_SEMANTICS (or created, or truncated), and
// ERROR_SHARING_VIOLATION when the access or the share mode conflicts with a
// handle open on the same file. Opens that ask no read, write or delete
// access (identity only) never conflict. CREATE_ALWAYS and OPEN_ALWAYS of an
// existing file succeed with ERROR_ALREADY_EXISTS. The handle closes with
// CloseHandle.
HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file);

// The identity as it was when the handle was opened. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not an opened file.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// ERROR_SHARING_VIOLATION while a handle without FILE_SHARE_DELETE is open
// on the file; ERROR_ACCESS_DENIED for a folder.
BOOL DeleteFileW(LPCWSTR file_name);

// A rename. The source must be deletable (ERROR_SHARING_VIOLATION);
// an existing target is ERROR_ALREADY_EXISTS without
// MOVEFILE_REPLACE_EXISTING, and ERROR_ACCESS_DENIED when it is a folder or
// a handle without FILE_SHARE_DELETE is open on it.
BOOL MoveFileExW(LPCWSTR existing_file_name, LPCWSTR new_file_name, DWORD flags);

#endif  // _WIN32

// Opening a file or folder for its identity: which volume it lies on and its
// file index there, so that two ways of writing one path can be compared.
// The stand-in opens existing objects only (no reading or writing).
#pragma once

#include "platform/windows_types.h"

inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
// Needed to open a folder.
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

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

// OPEN_EXISTING only (other dispositions: ERROR_INVALID_PARAMETER).
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for a missing object,
// ERROR_PATH_NOT_FOUND when its folder is missing, ERROR_ACCESS_DENIED for a
// folder opened without FILE_FLAG_BACKUP_SEMANTICS. The handle closes with
// CloseHandle.
HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file);

// The identity as it was when the handle was opened. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not an opened file.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// The process's access token: its elevation and its group membership.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups = 2,
  TokenElevationType = 18,
  TokenLinkedToken = 19,
  TokenElevation = 20,
};

enum TOKEN_ELEVATION_TYPE {
  TokenElevationTypeDefault = 1,  // no split token: UAC off, or a standard user
  TokenElevationTypeFull = 2,     // elevated
  TokenElevationTypeLimited = 3,  // an administrator's filtered token
};

struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};

// An initializer, as on Windows: it has no address, a caller copies it into
// an authority of its own.
#define SECURITY_NT_AUTHORITY \
  { 0, 0, 0, 0, 0, 5 }
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

using PSID = void*;

// The pseudo handle of GetCurrentProcess() or a handle from OpenProcess.
BOOL OpenProcessToken(HANDLE process, DWORD desired_access, HANDLE* token);

// TokenElevationType and TokenElevation. A small buffer gives FALSE,
// ERROR_INSUFFICIENT_BUFFER and *return_length set to the size needed.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID information, DWORD length,
                         DWORD* return_length);

BOOL AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE sub_authority_count, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid);
void* FreeSid(PSID sid);

// A null token is the caller's own. A token from OpenProcessToken is a
// primary token and gives FALSE with ERROR_NO_IMPERSONATION_TOKEN, as the
// system wants an impersonation token there. An administrator whose token is
// the filtered (limited) one is not a member of Administrators: that group is
// for denying only until the token is elevated.
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* is_member);

#endif  // _WIN32

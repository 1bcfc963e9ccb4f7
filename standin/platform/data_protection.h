// The system's per-user data protection (CryptProtectData and
// CryptUnprotectData). The stand-in really protects: AES-256-GCM under a
// random key of the user's own, kept owner-only in the sandbox root, so only
// the same user on the same machine opens a blob, and a changed or foreign
// blob fails.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

struct DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};

struct CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
};

// Never show a prompt (the stand-in never does).
inline constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;

// Last-error values of the two calls.
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr HRESULT NTE_BAD_DATA = static_cast<HRESULT>(0x80090005u);       // changed blob
inline constexpr HRESULT NTE_BAD_KEY_STATE = static_cast<HRESULT>(0x8009000Bu);  // not this user's key

// On success *data_out receives a LocalAlloc'd blob (free it with LocalFree)
// and TRUE is returned; on failure FALSE with the last error set. The
// description is kept in the blob in the clear; the optional entropy must be
// given again to open it.
BOOL CryptProtectData(DATA_BLOB* data_in, LPCWSTR description, DATA_BLOB* optional_entropy, LPVOID reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* data_out);

// When `description` is not null it receives a LocalAlloc'd copy of the
// blob's description.
BOOL CryptUnprotectData(DATA_BLOB* data_in, LPWSTR* description, DATA_BLOB* optional_entropy, LPVOID reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* data_out);

#endif  // _WIN32

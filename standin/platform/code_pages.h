// The ANSI code page and the conversion of narrow text to UTF-16. The
// stand-in knows UTF-8 (its default ANSI code page) and Windows-1252.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

UINT GetACP();

// `size` bytes of `text` (-1: up to and with its zero) into `wide`. Returns
// the units written, or with wide_size 0 the units needed. 0 with
// ERROR_INVALID_PARAMETER (no text, size 0, an unknown code page, a buffer
// without room given), ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_FLAGS, or
// with MB_ERR_INVALID_CHARS ERROR_NO_UNICODE_TRANSLATION for ill-formed
// UTF-8 (without it, each bad byte becomes U+FFFD).
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int size, LPWSTR wide, int wide_size);

#endif  // _WIN32

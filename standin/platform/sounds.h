// Playing sounds. The stand-in plays nothing; it records each call and
// whether a sound would have been heard.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr DWORD SND_SYNC = 0x00000000;
inline constexpr DWORD SND_ASYNC = 0x00000001;
inline constexpr DWORD SND_NODEFAULT = 0x00000002;
inline constexpr DWORD SND_MEMORY = 0x00000004;
inline constexpr DWORD SND_LOOP = 0x00000008;
inline constexpr DWORD SND_NOSTOP = 0x00000010;
inline constexpr DWORD SND_PURGE = 0x00000040;
inline constexpr DWORD SND_APPLICATION = 0x00000080;
inline constexpr DWORD SND_NOWAIT = 0x00002000;
inline constexpr DWORD SND_ALIAS = 0x00010000;
inline constexpr DWORD SND_FILENAME = 0x00020000;
inline constexpr DWORD SND_RESOURCE = 0x00040004;

// A null sound stops the one playing (TRUE). With SND_FILENAME a file that
// does not exist plays the default sound, or nothing with SND_NODEFAULT
// (FALSE). Aliases play; sounds from memory or resources are not supported
// (FALSE).
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);

#endif  // _WIN32

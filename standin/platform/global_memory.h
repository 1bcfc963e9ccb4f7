// Global memory, what the clipboard trades in. A movable block is a handle
// that GlobalLock turns into its address; a fixed block is its address.
// Every block stays in the stand-in's table until it is freed (or, once the
// clipboard owns it, until the clipboard lets it go), so tests see what the
// program still holds and every use of a handle that is no longer live.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null with the last error when the memory cannot be had. Without
// GMEM_ZEROINIT the block holds a fill pattern, not zeros (fresh memory
// holds anything). A movable block of 0 bytes is discarded: GlobalLock
// refuses it.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);

// The block's first byte; a movable block's lock count goes up. Null with
// ERROR_DISCARDED for a discarded block, ERROR_INVALID_HANDLE for a handle
// that is not live.
LPVOID GlobalLock(HGLOBAL memory);

// Nonzero while a movable block stays locked; 0 with NO_ERROR when this
// unlocked it; 0 with ERROR_NOT_LOCKED when it was not locked, or
// ERROR_INVALID_HANDLE. A fixed block: TRUE.
BOOL GlobalUnlock(HGLOBAL memory);

// Null when freed (a locked block is freed too; null frees nothing). Else
// the handle back with ERROR_INVALID_HANDLE: a handle that is not live, or
// memory the clipboard owns.
HGLOBAL GlobalFree(HGLOBAL memory);

// The bytes asked for; 0 for a discarded block; 0 with ERROR_INVALID_HANDLE
// for a handle that is not live.
SIZE_T GlobalSize(HGLOBAL memory);

#endif  // _WIN32

// The pointer's shape: the system's cursors and the one shown now. A window
// chooses it when the pointer moves over it (WM_SETCURSOR, which a child's
// default handling asks its parent about first).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline const LPCWSTR IDC_HAND = MAKEINTRESOURCEW(32649);

// WM_SETCURSOR's hit-test code for the client area.
inline constexpr WORD HTCLIENT = 1;

// A system cursor (a null module), shared. Null with
// ERROR_RESOURCE_NAME_NOT_FOUND for any other.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Shows the cursor and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);

#endif  // _WIN32

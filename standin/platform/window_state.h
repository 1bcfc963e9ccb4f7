// The state of the program's own windows: shown, minimised, enabled,
// activation and the foreground, focus, window longs, positions and sizes,
// ancestors, and the pointer. Activation follows Windows: each thread has an
// active window; the foreground window's thread is the one whose windows the
// user works with, and only that thread (or any, while nothing is in front)
// activates by showing a window or SetActiveWindow.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/window_classes.h"
#include "platform/windows_types.h"

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int SW_FORCEMINIMIZE = 11;

// Nonzero when the window was visible before. Showing, hiding, minimising
// and restoring send WM_SHOWWINDOW, WM_SIZE and WM_ACTIVATE as they change
// things; hiding or minimising the foreground window gives the foreground
// back to the window that had it before, when that is still there to show.
BOOL ShowWindow(HWND window, int command);
// WS_VISIBLE on the window and on each of its parents. Other applications'
// windows are visible.
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
// Nonzero when the window was disabled before; WM_ENABLE on a change.
BOOL EnableWindow(HWND window, BOOL enable);
// Through WM_SETTEXT for the program's windows.
BOOL SetWindowTextW(HWND window, LPCWSTR text);

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// A dialog's own longs (for a 64-bit program).
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(void*));

// A non-negative index reads the class's extra window bytes (dialogs: the
// DWLP_ longs). 0 with ERROR_INVALID_INDEX for an index outside them;
// setting one of another application's windows is ERROR_ACCESS_DENIED.
// SetWindowLongPtrW returns the old value (0 with the last error untouched
// when the old value was 0, as Windows does).
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// Top-level windows are placed in screen coordinates, children in their
// parent's client coordinates. HWND_TOPMOST / HWND_NOTOPMOST set and clear
// WS_EX_TOPMOST. A move sends WM_MOVE, a new size WM_SIZE (the client area);
// SWP_SHOWWINDOW shows and activates unless SWP_NOACTIVATE.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// A minimised window is at (-32000, -32000), 160 x 28, as Windows parks it.
BOOL GetWindowRect(HWND window, LPRECT rect);
// The window's rectangle without the frame the style gives (see
// AdjustWindowRectEx); empty while minimised.
BOOL GetClientRect(HWND window, LPRECT rect);

// The frame at 96 DPI: a caption of 23 pixels, a sizing border of 8, a
// dialog frame of 3, a plain border of 1, a client edge of 2, a menu of 20;
// ForDpi scales them to the given DPI.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style, UINT dpi);

// Brings the window's top-level window in front and activates it for its
// thread: the thread in front before loses its active window. The stand-in
// always lets it happen (a test makes it fail through the driver).
BOOL SetForegroundWindow(HWND window);
// The calling thread's active window, or null.
HWND GetActiveWindow();
// The window must be the calling thread's; it is activated (and brought in
// front) only while the thread is in front or nothing is. Returns the
// window that was active.
HWND SetActiveWindow(HWND window);
// The keyboard focus of the calling thread; SetFocus sends WM_KILLFOCUS and
// WM_SETFOCUS and returns the window that had it.
HWND GetFocus();
HWND SetFocus(HWND window);

inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

// The desktop's own window: every top-level window's parent (GA_PARENT).
HWND GetDesktopWindow();
// GA_ROOT: the top-level window above it; GA_ROOTOWNER: that window's
// owner's, and so on up. Works for every window of the table.
HWND GetAncestor(HWND window, UINT flags);

// The pointer, in screen coordinates.
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

#endif  // _WIN32

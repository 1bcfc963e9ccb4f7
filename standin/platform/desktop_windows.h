// The windows of other applications: the foreground window, owners, the
// enabled flag, titles, classes, child windows and the messages the client
// sends them (the text messages edit controls answer).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/messages.h"
#include "platform/windows_types.h"

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

using WNDENUMPROC = BOOL (*)(HWND window, LPARAM data);

// Null when no window is in front (another desktop, nothing open).
HWND GetForegroundWindow();

// Null with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist;
// null without an error when there is no such relative.
HWND GetWindow(HWND window, UINT relation);

BOOL IsWindow(HWND window);
BOOL IsWindowEnabled(HWND window);

// Copies at most max_count - 1 characters and a zero; returns the number
// copied. 0 for an untitled window (the last error untouched) and for a
// window that does not exist (ERROR_INVALID_WINDOW_HANDLE).
int GetWindowTextW(HWND window, LPWSTR text, int max_count);
int GetWindowTextLengthW(HWND window);

// The thread that made the window; *process_id receives its process. 0 with
// ERROR_INVALID_WINDOW_HANDLE (and *process_id untouched) for a window that
// does not exist.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);

// Every descendant of the parent, each before its own children, in the
// order the children were made; a null parent walks the top-level windows.
// The walk stops when the callback returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data);

// Like GetWindowTextW for the window class; 0 with the last error set on
// failure.
int GetClassNameW(HWND window, LPWSTR class_name, int max_count);

// A window of the program gets the message in its procedure, on its own
// thread: a send from another thread waits until that thread handles it
// (the sender handles what is sent to it meanwhile).
// Other applications' windows: WM_GETTEXTLENGTH, WM_GETTEXT (wparam: buffer
// size in characters, lparam: the buffer; answers the characters copied, at
// most wparam - 1, and a zero) and WM_SETTEXT (lparam: the text; TRUE) work
// on their text, so on their edit controls. WM_KEYDOWN with VK_RETURN makes
// an address control open its text. Every message is recorded for the
// driver. 0 for a window that does not exist (ERROR_INVALID_WINDOW_HANDLE).
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif  // _WIN32

// The program's own windows: window classes and procedures, making and
// destroying windows, the default procedure. They live in the same window
// table as the other applications' windows, so every window call (the
// foreground window, titles, owners, enumeration) sees them too.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// The parent of a message-only window: it is never shown, listed or in front.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));

// The executable's module (a null name, or the executable's file name in any
// case); null with ERROR_MOD_NOT_FOUND for any other name.
HMODULE GetModuleHandleW(LPCWSTR module_name);

// 0 with ERROR_INVALID_PARAMETER for a wrong cbSize or no procedure or name,
// ERROR_CLASS_ALREADY_EXISTS for a name (any case) the module registered.
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST; ERROR_CLASS_HAS_WINDOWS is not
// modelled (the class goes, its windows keep their procedure).
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);

// The window belongs to the calling thread. WM_NCCREATE (FALSE ends the
// making), WM_CREATE (-1 ends it), WM_SIZE and WM_MOVE reach the procedure
// before the call returns, and WS_VISIBLE shows the window as SW_SHOW does.
// A parent makes a WS_CHILD window its child (menu: the control id) and any
// other window an owned window of the parent's top-level window. Null with
// ERROR_CANNOT_FIND_WND_CLASS, ERROR_TLW_WITH_WSCHILD (a child without a
// parent) or ERROR_INVALID_WINDOW_HANDLE (a parent that does not exist).
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);

// Destroys the owned windows first; then WM_DESTROY reaches the window and
// its children (parents first), WM_NCDESTROY the children and then the
// window; its timers go with it. FALSE with ERROR_ACCESS_DENIED for a window
// of another thread or another application.
BOOL DestroyWindow(HWND window);

// The system's handling: WM_NCCREATE takes the title, the text messages and
// WM_SETICON / WM_GETICON keep and give the window's text and icons,
// WM_CLOSE destroys the window, WM_SYSCOMMAND minimises, maximises,
// restores or closes it. Anything else answers 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif  // _WIN32

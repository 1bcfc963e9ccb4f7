// The display: monitors with their work areas, the DPI a window is drawn
// at, the primary work area, and MulDiv, which scales by it.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
inline constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;
inline constexpr int CCHDEVICENAME = 32;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;  // without the taskbar
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];  // "\\.\DISPLAY1", ...
};

// The monitor the window overlaps most; one that overlaps none gets the
// flag's answer (null, the primary or the nearest).
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// cbSize must be MONITORINFO's or MONITORINFOEXW's; FALSE for another or
// an unknown monitor.
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

// What the process's awareness (SetProcessDpiAwarenessContext) lets the
// window see: its monitor's DPI when per-monitor aware, the primary's when
// system aware, 96 otherwise. 0 for a window that does not exist.
UINT GetDpiForWindow(HWND window);
UINT GetDpiForSystem();

inline constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA only: the primary monitor's work area into the RECT.
BOOL SystemParametersInfoW(UINT action, UINT parameter, PVOID value, UINT update);

// number * numerator / denominator, rounded half away from zero; -1 when
// the denominator is 0 or the result does not fit.
int MulDiv(int number, int numerator, int denominator);

#endif  // _WIN32

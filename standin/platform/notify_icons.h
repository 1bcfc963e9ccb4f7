// Icons in the notification area (the tray) and their balloons. The shell
// keeps a copy of each icon it is given, so the program may destroy its
// handle at once. Mouse actions on an icon and clicks on its balloon reach
// the icon's window as its callback message: wparam the icon's id and lparam
// the mouse message, or, from version 4 on, lparam the event in its low word
// and the id in its high word, wparam the pointer's position.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/messages.h"
#include "platform/windows_types.h"

inline constexpr DWORD NIM_ADD = 0x00000000;
inline constexpr DWORD NIM_MODIFY = 0x00000001;
inline constexpr DWORD NIM_DELETE = 0x00000002;
inline constexpr DWORD NIM_SETFOCUS = 0x00000003;
inline constexpr DWORD NIM_SETVERSION = 0x00000004;

inline constexpr UINT NIF_MESSAGE = 0x00000001;
inline constexpr UINT NIF_ICON = 0x00000002;
inline constexpr UINT NIF_TIP = 0x00000004;
inline constexpr UINT NIF_STATE = 0x00000008;
inline constexpr UINT NIF_INFO = 0x00000010;
inline constexpr UINT NIF_GUID = 0x00000020;
inline constexpr UINT NIF_REALTIME = 0x00000040;
inline constexpr UINT NIF_SHOWTIP = 0x00000080;

inline constexpr DWORD NIS_HIDDEN = 0x00000001;
inline constexpr DWORD NIS_SHAREDICON = 0x00000002;

inline constexpr DWORD NIIF_NONE = 0x00000000;
inline constexpr DWORD NIIF_INFO = 0x00000001;
inline constexpr DWORD NIIF_WARNING = 0x00000002;
inline constexpr DWORD NIIF_ERROR = 0x00000003;
inline constexpr DWORD NIIF_USER = 0x00000004;
inline constexpr DWORD NIIF_ICON_MASK = 0x0000000F;
inline constexpr DWORD NIIF_NOSOUND = 0x00000010;
inline constexpr DWORD NIIF_LARGE_ICON = 0x00000020;
inline constexpr DWORD NIIF_RESPECT_QUIET_TIME = 0x00000080;

inline constexpr UINT NOTIFYICON_VERSION = 3;
inline constexpr UINT NOTIFYICON_VERSION_4 = 4;

// Events of the callback message besides the mouse messages.
inline constexpr UINT NIN_SELECT = WM_USER + 0;
inline constexpr UINT NINF_KEY = 0x1;
inline constexpr UINT NIN_KEYSELECT = NIN_SELECT | NINF_KEY;
inline constexpr UINT NIN_BALLOONSHOW = WM_USER + 2;
inline constexpr UINT NIN_BALLOONHIDE = WM_USER + 3;
inline constexpr UINT NIN_BALLOONTIMEOUT = WM_USER + 4;
inline constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5;
inline constexpr UINT NIN_POPUPOPEN = WM_USER + 6;
inline constexpr UINT NIN_POPUPCLOSE = WM_USER + 7;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

// An icon is (window, id). NIM_ADD refuses one that is there, NIM_MODIFY,
// NIM_DELETE and NIM_SETVERSION one that is not; NIM_ADD needs a window of
// the program. Texts are read up to their buffer's size. NIF_ICON with a
// handle that is not an icon is refused; NIF_INFO with a text shows a
// balloon (an empty text takes it away). FALSE also for a cbSize other than
// the record's, NIF_GUID (not supported), and while the taskbar is not
// running.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

#endif  // _WIN32

// Pop-up menus: built item by item, shown with TrackPopupMenu (the driver
// plays the user, who picks an item or closes the menu), destroyed with
// their submenus.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr UINT MF_STRING = 0x00000000;
inline constexpr UINT MF_ENABLED = 0x00000000;
inline constexpr UINT MF_UNCHECKED = 0x00000000;
inline constexpr UINT MF_GRAYED = 0x00000001;
inline constexpr UINT MF_DISABLED = 0x00000002;
inline constexpr UINT MF_BITMAP = 0x00000004;
inline constexpr UINT MF_CHECKED = 0x00000008;
inline constexpr UINT MF_POPUP = 0x00000010;
inline constexpr UINT MF_MENUBARBREAK = 0x00000020;
inline constexpr UINT MF_MENUBREAK = 0x00000040;
inline constexpr UINT MF_OWNERDRAW = 0x00000100;
inline constexpr UINT MF_SEPARATOR = 0x00000800;

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreatePopupMenu();
// With MF_POPUP the id is the submenu's handle, which becomes part of this
// menu. MF_BITMAP and MF_OWNERDRAW items are not supported
// (ERROR_INVALID_PARAMETER). FALSE with ERROR_INVALID_MENU_HANDLE for a menu
// (or submenu) that does not exist.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
// The menu and every submenu in it.
BOOL DestroyMenu(HMENU menu);

// Shows the menu until the user picks an item or closes it. With
// TPM_RETURNCMD it returns the item's id (0: nothing picked); otherwise the
// pick is posted to the owner as WM_COMMAND (unless TPM_NONOTIFY) and it
// returns nonzero. Greyed items and items of greyed submenus cannot be
// picked. 0 with ERROR_INVALID_MENU_HANDLE or ERROR_INVALID_WINDOW_HANDLE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

#endif  // _WIN32

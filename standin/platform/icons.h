// Icons: loading the program's icon resources and the system's icons, and
// destroying them. Shared icons (LoadIconW, LoadImageW with LR_SHARED) live
// as long as their module and are never freed; every other loaded icon is
// live until DestroyIcon, and the driver counts them (a leak shows).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;

inline constexpr UINT LR_DEFAULTCOLOR = 0x00000000;
inline constexpr UINT LR_LOADFROMFILE = 0x00000010;
inline constexpr UINT LR_DEFAULTSIZE = 0x00000040;
inline constexpr UINT LR_SHARED = 0x00008000;

// WM_SETICON / WM_GETICON's wparam.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr WPARAM ICON_SMALL2 = 2;

// The system's icons (a null module).
inline const LPCWSTR IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDI_ERROR = MAKEINTRESOURCEW(32513);
inline const LPCWSTR IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline const LPCWSTR IDI_WARNING = MAKEINTRESOURCEW(32515);
inline const LPCWSTR IDI_INFORMATION = MAKEINTRESOURCEW(32516);
inline const LPCWSTR IDI_WINLOGO = MAKEINTRESOURCEW(32517);
inline const LPCWSTR IDI_SHIELD = MAKEINTRESOURCEW(32518);

// A shared icon of the system's size (32 x 32). Null with
// ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such icon.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// IMAGE_ICON only (other types: ERROR_RESOURCE_TYPE_NOT_FOUND; the stand-in
// loads no files). A size of 0 is the system's size with LR_DEFAULTSIZE,
// else the resource's first image.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
// TRUE for a shared icon, which stays valid. FALSE with
// ERROR_INVALID_CURSOR_HANDLE for a handle that is not an icon.
BOOL DestroyIcon(HICON icon);

#endif  // _WIN32

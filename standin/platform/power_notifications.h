// Power-setting notifications: a window asks to hear of a power setting (the
// display's state) and gets WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE
// whenever it changes, and once with its current value right after asking.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

using HPOWERNOTIFY = void*;
using LPCGUID = const GUID*;

inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x00000000;
inline constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 0x00000001;

inline constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;

// {6FE69556-704A-47A0-8F24-C28D936FDA47}: 0 off, 1 on, 2 dimmed.
inline constexpr GUID GUID_CONSOLE_DISPLAY_STATE = {
    0x6FE69556, 0x704A, 0x47A0, {0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47}};
// {02731015-4510-4526-99E6-E5A17EBD1AEA}: 0 off, 1 on.
inline constexpr GUID GUID_MONITOR_POWER_ON = {
    0x02731015, 0x4510, 0x4526, {0x99, 0xE6, 0xE5, 0xA1, 0x7E, 0xBD, 0x1A, 0xEA}};

// WM_POWERBROADCAST's lparam for PBT_POWERSETTINGCHANGE.
struct POWERBROADCAST_SETTING {
  GUID PowerSetting;
  DWORD DataLength;
  BYTE Data[1];
};

// The recipient is a window of the program (DEVICE_NOTIFY_WINDOW_HANDLE);
// null with ERROR_INVALID_PARAMETER otherwise (services are not modelled),
// ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
HPOWERNOTIFY RegisterPowerSettingNotification(HANDLE recipient, LPCGUID setting, DWORD flags);
BOOL UnregisterPowerSettingNotification(HPOWERNOTIFY registration);

#endif  // _WIN32

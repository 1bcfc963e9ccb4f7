// The taskbar list: a window's taskbar button and the progress it shows.
// Made with CoCreateInstance(CLSID_TaskbarList); HrInit comes first (the
// stand-in answers E_UNEXPECTED before it). Only the methods the program
// calls are declared.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/com.h"
#include "platform/windows_types.h"

// {56FDF344-FD6D-11D0-958A-006097C9A090}
inline constexpr CLSID CLSID_TaskbarList = {
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
// {56FDF342-FD6D-11D0-958A-006097C9A090}
inline constexpr IID IID_ITaskbarList = {0x56FDF342, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
// {602D4995-B13A-429B-A66E-1935E44F4317}
inline constexpr IID IID_ITaskbarList2 = {0x602D4995, 0xB13A, 0x429B, {0xA6, 0x6E, 0x19, 0x35, 0xE4, 0x4F, 0x43, 0x17}};
// {EA1AFB91-9E28-4B86-90E9-9E9F8A5EEFAF}
inline constexpr IID IID_ITaskbarList3 = {0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

enum TBPFLAG {
  TBPF_NOPROGRESS = 0x0,
  TBPF_INDETERMINATE = 0x1,
  TBPF_NORMAL = 0x2,
  TBPF_ERROR = 0x4,
  TBPF_PAUSED = 0x8,
};

class ITaskbarList : public IUnknown {
 public:
  virtual HRESULT HrInit() = 0;

 protected:
  ~ITaskbarList() = default;
};

class ITaskbarList2 : public ITaskbarList {
 protected:
  ~ITaskbarList2() = default;
};

class ITaskbarList3 : public ITaskbarList2 {
 public:
  // Shows the part done; a button showing no progress (or indeterminate
  // progress) switches to TBPF_NORMAL.
  virtual HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
  virtual HRESULT SetProgressState(HWND window, TBPFLAG flags) = 0;

 protected:
  ~ITaskbarList3() = default;
};

#endif  // _WIN32

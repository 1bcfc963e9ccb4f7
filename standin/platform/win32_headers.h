// On Windows the platform is the system itself: every stand-in header that
// production code includes gives these headers instead of its own
// declarations. The order is the system's: Winsock 2 before windows.h (which
// would otherwise bring the old Winsock), and min/max left to the standard
// library. What the system's headers lack is declared in
// platform/win32_missing/, and nowhere else.
#pragma once

#ifndef _WIN32
#error "platform/win32_headers.h is for Windows builds only"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <ddeml.h>
#include <dpapi.h>
#include <knownfolders.h>
#include <lmcons.h>
#include <mmsystem.h>
#include <oleacc.h>
#include <psapi.h>
#include <sddl.h>
#include <servprov.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <softpub.h>
#include <string.h>
#include <time.h>
#include <wbemidl.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <wtsapi32.h>

#include "platform/win32_missing/accessible2.h"
#include "platform/win32_missing/crash_reporter_sdk.h"

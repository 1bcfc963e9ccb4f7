// Everything of the stand-in that production code may call, in one include,
// as the client's Windows code includes the system's header.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/code_pages.h"
#include "platform/code_signing.h"
#include "platform/com.h"
#include "platform/crash_reporter.h"
#include "platform/crt_time.h"
#include "platform/data_protection.h"
#include "platform/dde.h"
#include "platform/desktop_windows.h"
#include "platform/file_identity.h"
#include "platform/file_paths.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/keyboard_input.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/named_objects.h"
#include "platform/oleauto.h"
#include "platform/process_creation.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/session.h"
#include "platform/version_info.h"
#include "platform/windows_types.h"
#include "platform/wmi.h"

#endif  // _WIN32

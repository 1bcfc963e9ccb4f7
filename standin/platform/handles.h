// Closing kernel handles (processes, threads, tokens, mutexes, mappings).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

// FALSE with ERROR_INVALID_HANDLE for a handle that is not open. The process
// pseudo handle closes without effect.
BOOL CloseHandle(HANDLE handle);

#endif  // _WIN32

// Closing kernel handles (processes, threads, tokens, mutexes, mappings).
#pragma once

#include "platform/windows_types.h"

// FALSE with ERROR_INVALID_HANDLE for a handle that is not open. The process
// pseudo handle closes without effect.
BOOL CloseHandle(HANDLE handle);

#include "platform/handles.h"

#include "platform/detail/handles.h"
#include "platform/detail/state.h"
#include "platform/last_error.h"

BOOL CloseHandle(HANDLE handle) {
  if (auto failure = platform::detail::take_failure("CloseHandle")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (handle == INVALID_HANDLE_VALUE) return TRUE;  // GetCurrentProcess()
  if (!platform::detail::remove_handle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

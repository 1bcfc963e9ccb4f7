// The system's window classes: the dialog manager's and the controls'.
#pragma once

#include "platform/windows_types.h"

namespace platform::detail {

LRESULT dialog_manager_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT button_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT edit_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT static_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT progress_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform::detail

// The simulated browser address bars, for the accessibility elements that
// show them.
#pragma once

#include <optional>
#include <string>

#include "platform/windows_types.h"

namespace platform::detail {
// Nullopt when the window has no address bar.
std::optional<std::wstring> address_bar_text(HWND window);
// Replaces the bar's text (selection and focus unchanged); false without a bar.
bool set_address_bar_text(HWND window, std::wstring text);
}  // namespace platform::detail

// The ANSI code page's conversions as the system's own calls make them
// (the clipboard's text formats), without the client's injected failures.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

std::wstring ansi_to_units(std::string_view bytes);
// A character the code page lacks becomes '?'.
std::string units_to_ansi(std::wstring_view units);

}  // namespace platform::detail

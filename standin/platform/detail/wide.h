// The stand-in's own UTF-8 <-> UTF-16 code-unit conversion, as the system's
// code-page functions do it: lenient, ill-formed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {
std::wstring utf8_to_units(std::string_view text);
std::string units_to_utf8(std::wstring_view units);
}  // namespace platform::detail

// UTF-8 <-> UTF-16 for every call into Windows. Wide strings hold UTF-16 code
// units, one per wchar_t.
#pragma once

#include <string>
#include <string_view>

namespace util {

// Throws std::range_error("bad conversion") for text that is not well-formed
// UTF-8 (overlong forms and encoded surrogates included); nothing partial is
// returned.
std::wstring utf8_to_wide(std::string_view text);

// A path (a name Windows allows may hold a lone surrogate): as
// utf8_to_wide, but a lone surrogate's three-byte form, as wide_to_utf8
// writes it, is that surrogate, so every name wide_to_utf8 gave converts
// back. An encoded pair, which wide_to_utf8 never writes, still throws.
std::wstring path_to_wide(std::string_view path);

// Never fails: a lone surrogate becomes its three-byte form.
std::string wide_to_utf8(std::wstring_view text);

}  // namespace util

// Text that another application hands over through a buffer of fixed size is
// cut wherever the buffer ends, which may be inside a character: between the
// two halves of a surrogate pair, or inside a multi-byte sequence. A half
// left at the end fails the activity line's UTF-8 round trip (the whole entry
// is then thrown away) or turns into a replacement character. These cut such
// a text back to its last whole character.
#pragma once

#include <string_view>

#include "platform/windows.h"

namespace qv {

// The units without a high surrogate at their end.
std::wstring_view whole_characters(std::wstring_view units);
// The same for a zero-ended buffer.
std::wstring_view whole_characters(const wchar_t* zero_ended);

// The bytes of text in `code_page` without an unfinished character at their
// end. Only UTF-8 has characters of several bytes among the code pages the
// client reads; other pages are left as they are.
std::string_view whole_characters(std::string_view bytes, UINT code_page);

}  // namespace qv

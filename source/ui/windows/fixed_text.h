// Texts for the fixed buffers of the shell's records (the tray icon's tip,
// a balloon's text and title): UTF-8 turned into UTF-16 and cut to fit, never
// in the middle of a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/windows.h"

namespace qv {

// At most `units` UTF-16 units of the text: a surrogate pair that would be
// split is left out whole. Throws std::range_error for text that is not UTF-8.
std::wstring whole_characters(std::string_view utf8, std::size_t units);

// Fills the buffer with as much of the text as fits before its terminating
// zero (size - 1 units), zero-filling the rest.
void copy_to_buffer(WCHAR* buffer, std::size_t size, std::string_view utf8);

template <std::size_t N>
void copy_to_buffer(WCHAR (&buffer)[N], std::string_view utf8) {
  copy_to_buffer(buffer, N, utf8);
}

}  // namespace qv

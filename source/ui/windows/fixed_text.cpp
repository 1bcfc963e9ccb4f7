// Cutting texts to the shell's fixed buffers at whole characters.
#include "ui/windows/fixed_text.h"

#include <algorithm>

#include "core/utf.h"

namespace qv {

std::wstring whole_characters(std::string_view utf8, std::size_t units) {
  std::wstring wide = util::utf8_to_wide(utf8);
  if (wide.size() <= units) return wide;
  wide.resize(units);
  // A high surrogate at the end has lost its partner.
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
  return wide;
}

void copy_to_buffer(WCHAR* buffer, std::size_t size, std::string_view utf8) {
  if (size == 0) return;
  const std::wstring text = whole_characters(utf8, size - 1);
  std::fill(buffer, buffer + size, WCHAR{0});
  std::copy(text.begin(), text.end(), buffer);
}

}  // namespace qv

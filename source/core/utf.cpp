// Strict UTF-8 <-> UTF-16 conversion.
#include "core/utf.h"

#include <stdexcept>

namespace util {
namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::wstring decode(std::string_view text, bool lone_surrogates) {
  std::wstring out;
  out.reserve(text.size());
  const auto bad = [] { return std::range_error("bad conversion"); };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      continue;
    }
    int continuation;
    char32_t value;
    char32_t smallest;
    if (lead >= 0xC0 && lead <= 0xDF) {
      continuation = 1, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      continuation = 3, value = lead & 0x07, smallest = 0x10000;
    } else {
      throw bad();  // a continuation byte where a sequence begins, or 0xF8 and above
    }
    for (int k = 0; k < continuation; ++k) {
      if (i >= text.size()) throw bad();
      const auto next = static_cast<unsigned char>(text[i++]);
      if ((next & 0xC0) != 0x80) throw bad();
      value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms would smuggle '/' or a zero past checks on the bytes;
    // encoded surrogates are not characters.
    if (value < smallest || value > 0x10FFFF) throw bad();
    if (value >= 0xD800 && value <= 0xDFFF) {
      // A name may hold a lone one, in the form wide_to_utf8 gives it; an
      // encoded pair it never writes (a second spelling of one name).
      if (!lone_surrogates) throw bad();
      if (is_low_surrogate(value) && !out.empty() && is_high_surrogate(static_cast<char32_t>(out.back()))) throw bad();
    }
    if (value >= 0x10000) {
      value -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(value));
    }
  }
  return out;
}

}  // namespace

std::wstring utf8_to_wide(std::string_view text) { return decode(text, false); }

std::wstring path_to_wide(std::string_view path) { return decode(path, true); }

std::string wide_to_utf8(std::wstring_view text) {
  // Titles and names are mostly ASCII: copied unit by unit up to the first
  // other unit.
  std::size_t ascii = 0;
  while (ascii < text.size() && static_cast<char32_t>(text[ascii]) < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  if (ascii == text.size()) return out;
  out.reserve(text.size() + (text.size() - ascii) * 2);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    auto unit = static_cast<char32_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        const char32_t c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        ++i;
        continue;
      }
    }
    unit &= 0xFFFF;  // wide strings hold 16-bit units
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

}  // namespace util

#include "platform/code_pages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/detail/code_pages.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

std::atomic<UINT> ansi_code_page{CP_UTF8};

// Windows-1252's 0x80..0x9F; every other byte is its own code point.
constexpr wchar_t windows_1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::size_t count_of(std::wstring_view text, wchar_t unit) {
  std::size_t n = 0;
  for (wchar_t c : text) n += c == unit;
  return n;
}

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

std::wstring from_1252(std::string_view bytes) {
  std::wstring units;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    units.push_back(b >= 0x80 && b < 0xA0 ? windows_1252_high[b - 0x80] : static_cast<wchar_t>(b));
  }
  return units;
}

char to_1252(wchar_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (int i = 0; i < 32; ++i)
    if (windows_1252_high[i] == unit) return static_cast<char>(0x80 + i);
  return '?';
}

int refuse(DWORD code) {
  SetLastError(code);
  return 0;
}

}  // namespace

UINT GetACP() { return ansi_code_page.load(); }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int size, LPWSTR wide, int wide_size) {
  if (auto failure = platform::detail::take_failure("MultiByteToWideChar")) return refuse(static_cast<DWORD>(*failure));
  if (code_page == CP_ACP) code_page = GetACP();
  if (!text || size == 0 || size < -1 || wide_size < 0 || (wide_size > 0 && !wide))
    return refuse(ERROR_INVALID_PARAMETER);
  if (code_page != CP_UTF8 && code_page != 1252) return refuse(ERROR_INVALID_PARAMETER);
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return refuse(ERROR_INVALID_FLAGS);
  const std::string_view bytes(text, size == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(size));

  const std::wstring units = code_page == CP_UTF8 ? platform::detail::utf8_to_units(bytes) : from_1252(bytes);
  // Replacement characters that the text did not hold mark ill-formed bytes.
  if (code_page == CP_UTF8 && (flags & MB_ERR_INVALID_CHARS) &&
      count_of(units, L'\xFFFD') != count_of(bytes, "\xEF\xBF\xBD"))
    return refuse(ERROR_NO_UNICODE_TRANSLATION);
  if (wide_size == 0) return static_cast<int>(units.size());
  if (units.size() > static_cast<std::size_t>(wide_size)) return refuse(ERROR_INSUFFICIENT_BUFFER);
  std::copy(units.begin(), units.end(), wide);
  return static_cast<int>(units.size());
}

namespace platform::detail {

void reset_code_pages() { ansi_code_page.store(CP_UTF8); }

std::wstring ansi_to_units(std::string_view bytes) {
  return GetACP() == CP_UTF8 ? utf8_to_units(bytes) : from_1252(bytes);
}

std::string units_to_ansi(std::wstring_view units) {
  if (GetACP() == CP_UTF8) return units_to_utf8(units);
  std::string bytes;
  for (wchar_t unit : units) bytes.push_back(to_1252(unit));
  return bytes;
}

}  // namespace platform::detail

namespace platform::driver {
void set_ansi_code_page(UINT code_page) { ansi_code_page.store(code_page); }
}  // namespace platform::driver

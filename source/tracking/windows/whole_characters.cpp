// Cutting a fixed buffer's text back to whole characters.
#include "tracking/windows/whole_characters.h"

#include <cwchar>

namespace qv {
namespace {

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a UTF-8 lead byte announces; 0 for a byte that leads nothing.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::wstring_view whole_characters(std::wstring_view units) {
  if (!units.empty() && is_high_surrogate(units.back())) units.remove_suffix(1);
  return units;
}

std::wstring_view whole_characters(const wchar_t* zero_ended) {
  return whole_characters(std::wstring_view(zero_ended, std::wcslen(zero_ended)));
}

std::string_view whole_characters(std::string_view bytes, UINT code_page) {
  if (code_page == CP_ACP) code_page = GetACP();
  if (code_page != CP_UTF8 || bytes.empty()) return bytes;
  // The last sequence starts at most three continuation bytes from the end.
  std::size_t lead = bytes.size() - 1;
  for (int back = 0; back < 3 && lead > 0 && is_continuation(static_cast<unsigned char>(bytes[lead])); ++back) --lead;
  const std::size_t wanted = sequence_length(static_cast<unsigned char>(bytes[lead]));
  if (wanted > bytes.size() - lead) bytes = bytes.substr(0, lead);
  return bytes;
}

}  // namespace qv

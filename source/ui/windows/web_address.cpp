#include "ui/windows/web_address.h"

#include <stdexcept>

#include "core/detail/site_address.h"
#include "core/utf.h"

namespace qv {
namespace {

bool starts_with_scheme(std::string_view address, std::string_view prefix) {
  if (address.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = address[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

bool is_utf8(std::string_view text) {
  try {
    util::utf8_to_wide(text);
    return true;
  } catch (const std::range_error&) {
    return false;
  }
}

}  // namespace

bool is_openable_web_address(std::string_view address) {
  if (!starts_with_scheme(address, "http://") && !starts_with_scheme(address, "https://")) return false;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"') return false;
  }
  return is_utf8(address) && !detail::read_site_address(address).host.empty();
}

}  // namespace qv

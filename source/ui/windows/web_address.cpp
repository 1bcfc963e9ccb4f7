// Which addresses the shell opens: web pages only.
#include "ui/windows/web_address.h"

#include <stdexcept>

#include "core/detail/site_address.h"
#include "core/text_util.h"
#include "core/utf.h"

namespace qv {
namespace {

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
  if (!util::starts_with_lower_ascii(address, "http://") && !util::starts_with_lower_ascii(address, "https://"))
    return false;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"') return false;
  }
  return is_utf8(address) && !detail::read_site_address(address).host.empty();
}

}  // namespace qv

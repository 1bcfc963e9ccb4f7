// Reading an address's scheme and host as a browser does, and the site's domain.
#include "core/detail/site_address.h"

#include "core/text_util.h"

namespace qv::detail {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A scheme as URLs define it: a letter, then letters, digits, "+", "-", ".".
bool is_scheme(std::string_view text) {
  if (text.empty() || !is_alpha(text.front())) return false;
  for (char c : text)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// Browsers end the authority at any of these; "\" counts as "/" for web
// addresses, so it must end the host here too.
constexpr std::string_view authority_end = "/?#\\";

std::string host_of_authority(std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    return util::lower_ascii(
        std::string(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1)));
  }
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
  while (!authority.empty() && authority.back() == '.') authority.remove_suffix(1);
  return util::lower_ascii(std::string(authority));
}

}  // namespace

site_address read_site_address(std::string_view address) {
  site_address site;
  std::string_view rest = address;
  const auto colon = address.find(':');
  if (colon != std::string_view::npos && is_scheme(address.substr(0, colon))) {
    const std::string_view after = address.substr(colon + 1);
    if (after.substr(0, 2) == "//") {
      site.scheme = util::lower_ascii(std::string(address.substr(0, colon)));
      rest = after.substr(2);
      while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    } else if (after.empty() || !is_digit(after.front())) {
      // "about:newtab": no authority; the first part of the path names the page.
      site.scheme = util::lower_ascii(std::string(address.substr(0, colon)));
      rest = after;
    }
    // Otherwise "host:port/..." without a scheme.
  }
  site.host = host_of_authority(rest.substr(0, rest.find_first_of(authority_end)));
  return site;
}

bool host_is_within(std::string_view host, std::string_view domain) {
  if (domain.empty() || host.size() < domain.size()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

std::string site_domain(std::string_view address) {
  std::string host = read_site_address(address).host;
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

}  // namespace qv::detail

// The scheme and host of an address, read the way a browser reads them, so
// that a decision about "which site is this" cannot be fooled by text that
// only appears in the path, the query or the user-info part.
#pragma once

#include <string>
#include <string_view>

namespace qv::detail {

struct site_address {
  std::string scheme;  // lower case; empty when the address has none
  std::string host;    // lower case, without user info, port or a final "."
};

// "https://user@Host.example:8443/x?y" gives https and host.example;
// "about:newtab" gives about and newtab; "example.com/x" gives no scheme and
// example.com.
site_address read_site_address(std::string_view address);

// Whether `host` is `domain` or lies under it ("a.b.c" lies under "b.c").
bool host_is_within(std::string_view host, std::string_view domain);

// The domain of a site given by its address: the host without a leading
// "www.", so that "https://www.example.com/" gives example.com, under which
// www.example.com and every other subdomain lie. Empty for no host.
std::string site_domain(std::string_view address);

}  // namespace qv::detail

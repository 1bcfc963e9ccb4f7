// quorvel:// links as the client recognises and logs them. A link's query
// carries the sign-in token, so no log line ever shows it.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view quorvel_scheme = "quorvel://";

// Whether `text` is a link: it begins with the scheme, byte for byte, at its
// first character.
bool is_quorvel_link(std::string_view text);

// The link as it may be logged: without its query (from the first "?" on).
std::string link_for_log(std::string_view link);

}  // namespace qv

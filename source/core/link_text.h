// quorvel:// links as the client recognises and logs them. A link's query
// carries the sign-in token, so no log line ever shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view quorvel_scheme = "quorvel://";

// Whether `text` is a link: it begins with the scheme, byte for byte, at its
// first character.
bool is_quorvel_link(std::string_view text);

// The longest link a log line shows, as much as the hand-off block holds.
inline constexpr std::size_t longest_logged_link = 2047;

// The link as it may be logged: without its query (from the first "?" on).
// A longer link than any the client takes shows as its scheme and length
// only ("quorvel://... (70000 bytes)").
std::string link_for_log(std::string_view link);

}  // namespace qv

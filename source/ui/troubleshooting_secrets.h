// Keeps the client's credentials out of what the troubleshooting window
// shows and hands to the support site: window titles, page addresses and
// status texts come from outside and might hold one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class config;

namespace qv {

// Shorter credentials are left alone: text found to equal one would only
// tell which text it is.
inline constexpr std::size_t shortest_hidden_credential = 6;

// The credentials the configuration holds: account, data and team keys, the
// proxy password and the mirrored accounts' keys.
std::vector<std::string> kept_credentials(const config& cfg);

// The text with every occurrence of each credential (of at least
// shortest_hidden_credential bytes) replaced by "[redacted]".
std::string without_credentials(std::string text, const std::vector<std::string>& credentials);

}  // namespace qv

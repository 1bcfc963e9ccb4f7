// Which browser a websocket connection comes from, as far as its upgrade
// tells: the hello carries only the key and the protocol version, so the
// Origin's scheme (the extension's kind) and the User-Agent's product token
// are all there is.
#pragma once

#include <string>
#include <string_view>

namespace qv::detail {

// The browser-support table's member the connection belongs to ("firefox",
// "msedge", "opera", ...). Chromium browsers that send Chrome's User-Agent
// unchanged (Brave, Arc, current Vivaldi) read as "chrome". Empty when the
// origin is no browser extension's.
std::string extension_browser(std::string_view origin, std::string_view user_agent);

// Whether a connection read as `extension` may speak for the browser in
// front, named by its table member `browser_key`.
bool extension_serves(std::string_view extension, std::string_view browser_key);

}  // namespace qv::detail

// Which browser a websocket connection comes from, by its Origin and User-Agent.
#include "tracking/detail/extension_browser.h"

#include <algorithm>
#include <array>

#include "core/text_util.h"

namespace qv::detail {

namespace {

struct product_token {
  std::string_view token;  // as it stands in the User-Agent
  std::string_view browser;
};

// Chromium browsers that name themselves after Chrome's token; the first
// found wins.
constexpr std::array<product_token, 4> chromium_products{{
    {"Edg/", "msedge"},
    {"OPR/", "opera"},
    {"YaBrowser/", "browser"},
    {"Vivaldi/", "vivaldi"},
}};

// The members whose extension connections cannot be told from Chrome's.
constexpr std::array<std::string_view, 4> reads_as_chrome{"chrome", "brave", "arc", "vivaldi"};

}  // namespace

std::string extension_browser(std::string_view origin, std::string_view user_agent) {
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos) return {};
  const std::string scheme = util::lower_ascii(std::string(origin.substr(0, separator)));
  if (scheme == "moz-extension") return user_agent.find("PaleMoon/") != std::string_view::npos ? "palemoon" : "firefox";
  if (scheme == "safari-web-extension") return "safari";
  if (scheme != "chrome-extension") return {};
  for (const product_token& product : chromium_products)
    if (user_agent.find(product.token) != std::string_view::npos) return std::string(product.browser);
  return "chrome";
}

bool extension_serves(std::string_view extension, std::string_view browser_key) {
  if (extension.empty()) return false;
  if (extension == browser_key) return true;
  return extension == "chrome" &&
         std::find(reads_as_chrome.begin(), reads_as_chrome.end(), browser_key) != reads_as_chrome.end();
}

}  // namespace qv::detail

// Which browser a websocket upgrade comes from, and whom it may speak for.
#include "tracking/detail/extension_browser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::detail::extension_browser;
using qv::detail::extension_serves;

const std::string chrome_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

TEST(ExtensionBrowser, ReadsTheOriginsKindAndTheProductToken) {
  struct row {
    const char* origin;
    std::string user_agent;
    const char* browser;
  };
  const row rows[] = {
      {"chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", chrome_agent, "chrome"},
      {"chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", chrome_agent + " Edg/131.0.0.0", "msedge"},
      {"chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", chrome_agent + " OPR/115.0.0.0", "opera"},
      {"chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", chrome_agent + " YaBrowser/24.12.0.0", "browser"},
      {"chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", "", "chrome"},
      {"Chrome-Extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", chrome_agent, "chrome"},
      // The origin decides the kind; a User-Agent cannot make Chrome Firefox.
      {"chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", "Firefox/133.0", "chrome"},
      {"moz-extension://3f0c2a7e-91b4-4d1e-a8f2-6b5c0d9e1a44", "Gecko/20100101 Firefox/133.0", "firefox"},
      {"moz-extension://3f0c2a7e-91b4-4d1e-a8f2-6b5c0d9e1a44", chrome_agent + " Edg/131.0.0.0", "firefox"},
      {"moz-extension://3f0c2a7e-91b4-4d1e-a8f2-6b5c0d9e1a44", "Goanna/6.7 PaleMoon/33.5.0", "palemoon"},
      {"safari-web-extension://8D3A1F2C-7E4B-4C9A-B5D6-1E2F3A4B5C6D", "", "safari"},
      {"https://evil.example", chrome_agent, ""},
      {"", chrome_agent, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.origin) + " / " + r.user_agent);
    EXPECT_EQ(extension_browser(r.origin, r.user_agent), r.browser);
  }
}

TEST(ExtensionBrowser, SpeaksOnlyForItsOwnBrowser) {
  EXPECT_TRUE(extension_serves("firefox", "firefox"));
  EXPECT_TRUE(extension_serves("msedge", "msedge"));
  EXPECT_FALSE(extension_serves("firefox", "chrome"));
  EXPECT_FALSE(extension_serves("chrome", "firefox"));
  EXPECT_FALSE(extension_serves("chrome", "msedge"));
  EXPECT_FALSE(extension_serves("msedge", "chrome"));
  EXPECT_FALSE(extension_serves("opera", "brave"));
  // Chrome's User-Agent is all that these send.
  for (const char* same : {"chrome", "brave", "arc", "vivaldi"}) EXPECT_TRUE(extension_serves("chrome", same)) << same;
  EXPECT_TRUE(extension_serves("vivaldi", "vivaldi"));
  EXPECT_FALSE(extension_serves("vivaldi", "chrome"));
  EXPECT_FALSE(extension_serves("", ""));
}

}  // namespace

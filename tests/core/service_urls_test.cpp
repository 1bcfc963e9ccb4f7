#include "core/service_urls.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "support/sandbox.h"

namespace {

class ServiceUrls : public qv_test::sandboxed_test {};

TEST_F(ServiceUrls, PagesAreBuiltFromTheHostSettingAtEachCall) {
  config::instance().url.set("h.example");
  EXPECT_EQ(dashboard_url(), "https://h.example/dashboard?src=client");
  EXPECT_EQ(activation_page_url(), "https://h.example/qvx/activation");
  EXPECT_EQ(blocked_url_page("https://news.example/a/b?x=1&y=2"),
            "https://h.example/focus/url/https%3A%2F%2Fnews.example%2Fa%2Fb%3Fx%3D1%26y%3D2");
  EXPECT_EQ(blocked_app_page("Solitaire Deluxe"), "https://h.example/focus/app/Solitaire%20Deluxe");
  config::instance().url.set("other.example");
  EXPECT_EQ(dashboard_url(), "https://other.example/dashboard?src=client");
}

TEST_F(ServiceUrls, QuickhelpEscapesItsSupportText) {
  config::instance().url.set("h.example");
  EXPECT_EQ(quickhelp_url("Version: 3.4.2.5\r\nUser: a&b=c#d"),
            "https://h.example/quickhelp?support_info=Version%3A%203.4.2.5%0D%0AUser%3A%20a%26b%3Dc%23d&src=client");
}

}  // namespace

// The DDE address grabber against the stand-in's DDE servers: how a reply
// becomes the address, the conversation it holds, and that every DDE object
// is freed on every path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/detail/browser_desktop.h"
#include "tracking/windows/windows_extended_info_grabber_url_dde.h"

namespace {

namespace driver = platform::driver;

class DdeGrabber : public qv_test::browser_desktop_test {
 protected:
  static void serve(const std::string& reply, const std::string& service = "Opera") {
    driver::add_dde_server({.service = service, .topic = "WWW_GetWindowInfo", .items = {{"sURL", reply}}});
  }

  // One grab by the opera grabber; afterwards no DDE object is left, and
  // none was left for DdeUninitialize to free.
  static std::string grab(const std::string& application = "opera") {
    qv::windows_extended_info_grabber_url_dde grabber(application, application, "dde");
    const std::string url = grabber.grab();
    EXPECT_EQ(driver::open_dde_objects(), 0u);
    EXPECT_EQ(driver::dde_objects_left_to_uninitialize(), 0u);
    return url;
  }
};

TEST_F(DdeGrabber, TheReplyGivesTheAddressBetweenItsQuotes) {
  struct row {
    const char* name;
    std::string reply;
    std::string expected;
  };
  const row rows[] = {
      {"address, title, window", R"("http://a.example/x","Title","0")", "http://a.example/x"},
      {"zero-terminated", std::string(R"("http://a.example/x","T")") + '\0', "http://a.example/x"},
      {"no comma", R"("http://a.example/x")", "http://a.example/x\""},
      {"ends at the first zero", std::string("\"http://b.example/") + '\0' + "\",more", "http://b.example/"},
      {"empty address", R"("",x)", ""},
      {"comma right after the quote", R"(",x)", ""},
      {"comma first", R"(,"http://a.example/")", ""},
      {"one character", "\"", ""},
      {"empty", "", ""},
      {"cut after 255 bytes", "\"" + std::string(300, 'a'), std::string(254, 'a')},
      // The 255th byte starts a euro sign (three bytes in UTF-8): it goes whole.
      {"cut inside a character", "\"" + std::string(253, 'a') + "\xE2\x82\xAC\"", std::string(253, 'a')},
      {"cut after a whole character", "\"" + std::string(251, 'a') + "\xE2\x82\xAC\"",
       std::string(251, 'a') + "\xE2\x82\xAC"},
      {"not UTF-8", "\"http://caf\xE9.example/\",x", "http://caf\xEF\xBF\xBD.example/"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    serve(r.reply);
    EXPECT_EQ(grab(), r.expected);
  }
}

TEST_F(DdeGrabber, AnAnsiReplyIsConvertedToUtf8) {
  driver::set_ansi_code_page(1252);
  serve("\"http://caf\xE9.example/\",\"Caf\xE9\"");
  EXPECT_EQ(grab(), "http://caf\xC3\xA9.example/");
}

TEST_F(DdeGrabber, ItAsksTheBrowserOfTheApplicationForItsWindowsAddress) {
  serve(R"("http://a.example/","T")");
  EXPECT_EQ(grab(), "http://a.example/");
  const auto requests = driver::dde_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].service, L"opera");
  EXPECT_EQ(requests[0].topic, L"www_getwindowinfo");
  EXPECT_EQ(requests[0].item, L"surl");
  EXPECT_EQ(requests[0].format, CF_TEXT);
  EXPECT_EQ(requests[0].type, XTYP_REQUEST);
  EXPECT_EQ(requests[0].timeout, 5000u);
  EXPECT_TRUE(logged(LOG_CDTOR, "[windows_extended_info_grabber_url_dde]ctor"));
  EXPECT_TRUE(logged(LOG_CDTOR, "[windows_extended_info_grabber_url_dde]dtor"));
}

TEST_F(DdeGrabber, FailuresGiveNoAddressAndFreeEverything) {
  struct row {
    const char* name;
    const char* failing_call;
    driver::dde_server server;
    std::string line;
  };
  const std::string connection = "[url_dde]DDE Connection Failed";
  const std::string request = "[url_dde]DDE Request Failed";
  const driver::dde_server good{
      .service = "opera", .topic = "WWW_GetWindowInfo", .items = {{"sURL", R"("http://a.example/",x)"}}};
  driver::dde_server other_service = good;
  other_service.service = "firefox";
  driver::dde_server refusing = good;
  refusing.accepts_connections = false;
  driver::dde_server no_item = good;
  no_item.items = {{"sTitle", "\"x\""}};
  driver::dde_server slow = good;
  slow.reply_ms = 6000;
  driver::dde_server unicode_only = good;
  unicode_only.format = CF_UNICODETEXT;
  const row rows[] = {
      {"initialisation", "DdeInitializeW", good, "[url_dde]DDE Initialization Failed: 16399"},
      {"no server for the application", nullptr, other_service, connection},
      {"the server refuses", nullptr, refusing, connection},
      {"a string handle", "DdeCreateStringHandleW", good, connection},
      {"the connection", "DdeConnect", good, connection},
      {"no such item", nullptr, no_item, request},
      {"slower than the time-out", nullptr, slow, request},
      {"another format", nullptr, unicode_only, request},
      {"the transaction", "DdeClientTransaction", good, request},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    driver::reset_desktop();
    driver::reset_calls();
    driver::add_dde_server(r.server);
    if (r.failing_call) driver::fail(r.failing_call, DMLERR_SYS_ERROR, 1);
    const std::size_t mark = log_mark();
    EXPECT_EQ(grab(), "");
    EXPECT_TRUE(logged(r.line, mark));
  }
}

}  // namespace

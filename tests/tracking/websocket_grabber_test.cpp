// The websocket address grabber: the address a valid extension reported while
// it is fresh, block instructions for a blocked one, and the hold it keeps on
// the server.
#include "tracking/common_extended_info_grabber_url_websocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "harness/websocket_test_client.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "tracking/detail/websocket_port_lock.h"
#include "tracking/focus_manager.h"
#include "tracking/websocket_server.h"

namespace {

using namespace std::chrono_literals;
using qv::common_extended_info_grabber_url_websocket;
using qv_test::websocket_client;

const std::string account_key = "ak-77d1c0e2b9";
const std::string valid_reply = R"({"message_id":1,"protocol_version":1,"valid":true})";

std::string hello() { return R"({"message_id":0,"account_key":")" + account_key + R"(","protocol_version":1})"; }
std::string url_message(const std::string& url) { return R"({"message_id":2,"url":")" + url + R"("})"; }

class WebsocketGrabber : public ::testing::Test {
 protected:
  WebsocketGrabber() {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_URL_CAPTURING);
    config::instance().account_key.set(account_key);
    FocusManager::instance().resetForTests();
  }
  ~WebsocketGrabber() override { FocusManager::instance().resetForTests(); }

  // The grabber of the browser (its table member) in front.
  std::unique_ptr<common_extended_info_grabber_url_websocket> make(const std::string& browser = "chrome") {
    return std::make_unique<common_extended_info_grabber_url_websocket>(browser, browser, "websocket");
  }
  std::unique_ptr<websocket_client> extension(
      const std::string& origin = "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe",
      const std::string& user_agent = {}) {
    auto c = std::make_unique<websocket_client>(websocket_server::port(), "/?qvext", origin, user_agent);
    EXPECT_TRUE(c->is_open());
    c->send(hello());
    EXPECT_EQ(c->receive(), valid_reply);
    return c;
  }
  // Messages of one connection are handled in order: once a later hello is
  // answered, the address sent before it is stored.
  static void report(websocket_client& c, const std::string& url) {
    c.send(url_message(url));
    c.send(hello());
    EXPECT_EQ(c.receive(), valid_reply);
  }

  qv_test::websocket_port_lock ports;
  qv_test::sandbox box;
};

TEST_F(WebsocketGrabber, HoldsTheServerWhileItLives) {
  auto first = make();
  EXPECT_NE(websocket_server::port(), 0);
  auto second = make();
  first.reset();
  EXPECT_NE(websocket_server::port(), 0);
  second.reset();
  EXPECT_EQ(websocket_server::port(), 0);
}

TEST_F(WebsocketGrabber, GivesTheFreshAddressAndNothingOnceItIsStale) {
  auto grabber = make();
  EXPECT_EQ(grabber->grab(), "");  // nothing reported yet

  auto c = extension();
  report(*c, "https://docs.example/page?id=7");
  EXPECT_EQ(grabber->grab(), "https://docs.example/page?id=7");
  EXPECT_EQ(grabber->grab(), "https://docs.example/page?id=7");  // still fresh
  EXPECT_FALSE(c->receive(100ms));                               // not blocked: nothing sent

  platform::driver::advance_clock(181s);
  EXPECT_EQ(grabber->grab(), "");
  platform::driver::unfreeze_clock();

  report(*c, "https://docs.example/other");
  EXPECT_EQ(grabber->grab(), "https://docs.example/other");
  c->close();
  // Its sender left; the server learns it on its own thread, after the client.
  EXPECT_TRUE(qv_test::eventually([&] { return grabber->grab().empty(); }));
}

TEST_F(WebsocketGrabber, ABlockedAddressIsReturnedAndEveryExtensionIsToldEachTime) {
  {
    FocusManager& focus = FocusManager::instance();
    std::lock_guard lock(focus.mutex);
    focus.state_type = 2;
    focus.block_list = {"social.example"};
    focus.end_time = qv::now() + qv::seconds(600);
  }
  auto grabber = make();
  auto a = extension();
  auto b = extension();
  report(*a, "https://social.example/feed");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    debug_log::truncate();
    EXPECT_EQ(grabber->grab(), "https://social.example/feed");
    for (websocket_client* c : {a.get(), b.get()}) {
      const auto instruction = c->receive();
      ASSERT_TRUE(instruction);
      EXPECT_NE(instruction->find(R"("message_id":3)"), std::string::npos) << *instruction;
      EXPECT_NE(instruction->find(R"("url":"https://social.example/feed")"), std::string::npos) << *instruction;
      EXPECT_NE(instruction->find(R"("block_url":")"), std::string::npos) << *instruction;
      EXPECT_NE(instruction->find(R"("vantorel_duration":)"), std::string::npos) << *instruction;
    }
    EXPECT_TRUE(qv_test::log_contains("[websocket server] sending (next line):"));
  }

  report(*a, "https://work.example/");
  EXPECT_EQ(grabber->grab(), "https://work.example/");
  EXPECT_FALSE(b->receive(100ms));
}

TEST_F(WebsocketGrabber, TakesTheAddressOnlyFromAnExtensionOfTheBrowserInFront) {
  const std::string chromium = "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe";
  const std::string chrome_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
      "Safari/537.36";
  auto chrome = make("chrome");
  auto brave = make("brave");  // sends Chrome's User-Agent: cannot be told apart
  auto edge = make("msedge");
  auto firefox = make("firefox");
  auto from_firefox = extension("moz-extension://3f0c2a7e-91b4-4d1e-a8f2-6b5c0d9e1a44",
                                "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0");
  auto from_chrome = extension(chromium, chrome_agent);
  auto from_edge = extension(chromium, chrome_agent + " Edg/131.0.0.0");

  report(*from_firefox, "https://firefox.example/");
  EXPECT_EQ(chrome->grab(), "");  // Chrome in front: Firefox's address is not Chrome's
  EXPECT_EQ(edge->grab(), "");
  EXPECT_EQ(firefox->grab(), "https://firefox.example/");

  report(*from_chrome, "https://chrome.example/");
  report(*from_edge, "https://edge.example/");
  EXPECT_EQ(chrome->grab(), "https://chrome.example/");
  EXPECT_EQ(brave->grab(), "https://chrome.example/");
  EXPECT_EQ(edge->grab(), "https://edge.example/");
  EXPECT_EQ(firefox->grab(), "https://firefox.example/");  // reported earlier, still its own

  from_chrome->close();
  EXPECT_TRUE(qv_test::eventually([&] { return chrome->grab().empty(); }));
  EXPECT_EQ(edge->grab(), "https://edge.example/");
}

}  // namespace

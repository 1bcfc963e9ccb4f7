// The websocket server against an independent client: Node's `ws` package
// playing a browser extension (tools/ws_client), not the library the server
// is built on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/config.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "tracking/detail/websocket_port_lock.h"
#include "tracking/websocket_server.h"

namespace {

const std::string account_key = "ak-node-7d41c09e";
const std::string extension_origin = "moz-extension://3f0c2a7e-91b4-4d1e-a8f2-6b5c0d9e1a44";
const std::string client_folder = std::string(QV_SOURCE_DIR) + "/tools/ws_client";

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One run of the Node client, read line by line while it runs.
class node_extension {
 public:
  node_extension(std::uint16_t port, const std::string& origin, int expect, const std::vector<std::string>& messages) {
    std::string command = "node " + quoted(client_folder + "/extension_client.mjs") + " " + std::to_string(port) + " " +
                          quoted(origin) + " " + std::to_string(expect) + " 60000";  // a bound: it ends on its own
    for (const auto& m : messages) command += " " + quoted(m);
    pipe_.reset(::popen(command.c_str(), "r"));
  }
  std::string next_line() {
    char line[4096];
    if (!pipe_ || !std::fgets(line, sizeof line, pipe_.get())) return "";
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  struct closer {
    void operator()(FILE* f) const { ::pclose(f); }
  };
  std::unique_ptr<FILE, closer> pipe_;
};

class WebsocketExtensionClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(client_folder + "/node_modules/ws"))
      GTEST_SKIP() << "the Node client is not installed (tools/install_deps.sh installs it)";
    config::instance().account_key.set(account_key);
    ASSERT_TRUE(websocket_server::start());
  }
  void TearDown() override {
    while (websocket_server::port() != 0) websocket_server::stop();
  }

  qv_test::websocket_port_lock ports;
  qv_test::sandbox box;
};

TEST_F(WebsocketExtensionClient, HelloAddressAndBlockInstruction) {
  const std::string hello = R"({"message_id":0,"account_key":")" + account_key + R"(","protocol_version":1})";
  const std::string address = R"({"message_id":2,"url":"https://video.example/watch?v=1"})";
  node_extension extension(websocket_server::port(), extension_origin, 2, {hello, address});
  ASSERT_EQ(extension.next_line(), "open");
  EXPECT_EQ(extension.next_line(), R"({"message_id":1,"protocol_version":1,"valid":true})");

  // The address follows the hello on the same connection; wait until it is in.
  websocket_server::current_address current;
  ASSERT_TRUE(qv_test::eventually([&] { return (current = websocket_server::current_url("firefox")).fresh; }));
  EXPECT_EQ(current.url, "https://video.example/watch?v=1");

  ASSERT_TRUE(websocket_server::send_block_instruction(current.url, "https://focus.example/blocked", 600));
  EXPECT_EQ(extension.next_line(),
            R"({"block_url":"https://focus.example/blocked","message_id":3,"url":"https://video.example/watch?v=1",)"
            R"("vantorel_duration":600})");
}

TEST_F(WebsocketExtensionClient, AWebPageIsRefusedAndAWrongKeyIsInvalid) {
  node_extension page(websocket_server::port(), "https://news.example", 1, {});
  EXPECT_EQ(page.next_line().rfind("refused", 0), 0u);

  const std::string wrong = R"({"message_id":0,"account_key":"ak-someone-else","protocol_version":1})";
  node_extension extension(websocket_server::port(), extension_origin, 1, {wrong});
  ASSERT_EQ(extension.next_line(), "open");
  EXPECT_EQ(extension.next_line(), R"({"message_id":1,"protocol_version":1,"valid":false})");
}

}  // namespace

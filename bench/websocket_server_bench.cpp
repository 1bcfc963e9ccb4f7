// The local websocket server under load from browser extensions on loopback:
// how many messages a second it takes from several connected extensions
// (address reports, each logged as the server logs it), and the time from an
// address report to its block instruction arriving at the extension (the
// scanner's wait for its next pass, at most one scan interval, not included).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "harness/websocket_test_client.h"
#include "platform/driver.h"
#include "tracking/websocket_server.h"

namespace {

const std::string key = "ak-bench-0123456789";
const std::string hello = R"({"message_id":0,"account_key":")" + key + R"(","protocol_version":1})";
const std::string valid_reply = R"({"message_id":1,"protocol_version":1,"valid":true})";

class bench_server {
 public:
  bench_server() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-ws-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    platform::driver::set_root(root_);
    config::instance().account_key.set(key);
    running_ = websocket_server::start();
  }
  ~bench_server() {
    if (running_) websocket_server::stop();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  bench_server(const bench_server&) = delete;
  bench_server& operator=(const bench_server&) = delete;
  bool running() const { return running_; }

  std::unique_ptr<qv_test::websocket_client> extension() const {
    auto c = std::make_unique<qv_test::websocket_client>(websocket_server::port(), "/?qvext",
                                                         "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe");
    c->send(hello);
    return c->receive() == valid_reply ? std::move(c) : nullptr;
  }

 private:
  std::string root_;
  bool running_ = false;
};

void BM_WebsocketServerIncomingMessages(benchmark::State& state) {
  bench_server server;
  std::vector<std::unique_ptr<qv_test::websocket_client>> extensions;
  for (int i = 0; server.running() && i < state.range(0); ++i) extensions.push_back(server.extension());
  for (const auto& e : extensions)
    if (!e) extensions.clear();
  if (extensions.empty()) {
    state.SkipWithError("the server did not start or an extension could not connect");
    return;
  }
  constexpr int batch = 500;
  std::int64_t messages = 0;
  for (auto _ : state) {
    for (int n = 0; n < batch; ++n)
      for (std::size_t i = 0; i < extensions.size(); ++i)
        extensions[i]->send(R"({"message_id":2,"url":"https://site.example/)" + std::to_string(i) + "/" +
                            std::to_string(n) + R"("})");
    // A connection's messages are handled in order: the answered hello
    // comes after all of them.
    for (const auto& e : extensions) e->send(hello);
    for (const auto& e : extensions)
      if (e->receive(std::chrono::seconds(30)) != valid_reply) state.SkipWithError("no answer");
    messages += batch * static_cast<std::int64_t>(extensions.size()) + static_cast<std::int64_t>(extensions.size());
  }
  state.SetItemsProcessed(messages);
}
BENCHMARK(BM_WebsocketServerIncomingMessages)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WebsocketAddressToBlockInstruction(benchmark::State& state) {
  bench_server server;
  auto extension = server.running() ? server.extension() : nullptr;
  if (!extension) {
    state.SkipWithError("the server did not start or the extension could not connect");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    const std::string url = "https://video.example/watch/" + std::to_string(++n);
    extension->send(R"({"message_id":2,"url":")" + url + R"("})");
    while (websocket_server::current_url("chrome").url != url) {
    }
    websocket_server::send_block_instruction(url, "https://focus.example/blocked", 1500);
    if (!extension->receive(std::chrono::seconds(5))) state.SkipWithError("no block instruction");
  }
}
BENCHMARK(BM_WebsocketAddressToBlockInstruction)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

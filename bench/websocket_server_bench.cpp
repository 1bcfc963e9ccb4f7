// The local websocket server under load from browser extensions on loopback
// (the extensions' sockets send at once, as browsers' do): how many messages
// a second it takes from 1, 4, 8 and 16 connected extensions (address
// reports, each logged as the server logs it; each extension's frames built
// beforehand and written by a sender of its own, so that the sending does
// not limit the figure), and the time from an address
// report to its block instruction arriving at the extension, alone and among
// 8 extensions that report too (the scanner's wait for its next pass, at
// most one scan interval, not included): mean, median and 99th percentile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

  // A Chrome extension that passed the hello; `origin` makes it another browser's.
  std::unique_ptr<qv_test::websocket_client> extension(
      const std::string& origin = "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe") const {
    auto c = std::make_unique<qv_test::websocket_client>(websocket_server::port(), "/?qvext", origin);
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
  // Each extension's batch is built once, its frames masked as the library
  // masks them and ended by a hello: a connection's messages are handled in
  // order, so the answered hello comes after all of them. Written a batch a
  // write, by a sender of each extension's own, so that what is measured is
  // the server and not the sending.
  constexpr int batch = 500;
  std::vector<std::string> batches;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    std::string frames;
    for (int n = 0; n < batch; ++n)
      frames += extensions[i]->frame(R"({"message_id":2,"url":"https://site.example/)" + std::to_string(i) + "/" +
                                     std::to_string(n) + R"("})");
    batches.push_back(frames + extensions[i]->frame(hello));
  }
  std::atomic<bool> failed{false};
  auto send_batch = [&](std::size_t i) {
    if (!extensions[i]->send_frames(batches[i]) || extensions[i]->receive(std::chrono::seconds(30)) != valid_reply)
      failed = true;
  };
  std::int64_t messages = 0;
  for (auto _ : state) {
    std::vector<std::thread> senders;
    for (std::size_t i = 1; i < extensions.size(); ++i) senders.emplace_back(send_batch, i);
    send_batch(0);
    for (auto& sender : senders) sender.join();
    if (failed) state.SkipWithError("no answer");
    messages += (batch + 1) * static_cast<std::int64_t>(extensions.size());
  }
  state.SetItemsProcessed(messages);
}
BENCHMARK(BM_WebsocketServerIncomingMessages)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The sample at `fraction` (0.99: the 99th percentile) of the sorted samples.
double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
  return samples[std::min(samples.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// The measured extension is Chrome's; the others (Firefox's, so that their
// addresses do not take the place of its address) each report an address
// just before it does, and receive the block instruction too.
void BM_WebsocketReportToBlockInstruction(benchmark::State& state) {
  bench_server server;
  auto measured = server.running() ? server.extension() : nullptr;
  std::vector<std::unique_ptr<qv_test::websocket_client>> others;
  for (int i = 1; measured && i < state.range(0); ++i) {
    others.push_back(server.extension("moz-extension://5b1f0c3e-7d2a-4e8b-9f60-" + std::to_string(100000000000 + i)));
    if (!others.back()) measured.reset();
  }
  if (!measured) {
    state.SkipWithError("the server did not start or an extension could not connect");
    return;
  }
  using clock = std::chrono::steady_clock;
  std::vector<double> micros;
  int n = 0;
  for (auto _ : state) {
    ++n;
    const std::string url = "https://video.example/watch/" + std::to_string(n);
    for (std::size_t i = 0; i < others.size(); ++i)
      others[i]->send(R"({"message_id":2,"url":"https://docs.example/)" + std::to_string(i) + "/" + std::to_string(n) +
                      R"("})");
    const auto start = clock::now();
    measured->send(R"({"message_id":2,"url":")" + url + R"("})");
    // Polled, as the scanner asks, without holding the server's lock
    // against its network thread all the time.
    while (websocket_server::current_url("chrome").url != url) std::this_thread::yield();
    websocket_server::send_block_instruction(url, "https://focus.example/blocked", 1500);
    if (!measured->receive(std::chrono::seconds(5))) state.SkipWithError("no block instruction");
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    for (const auto& other : others)
      if (!other->receive(std::chrono::seconds(5))) state.SkipWithError("no block instruction for another");
  }
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["samples"] = static_cast<double>(micros.size());
}
BENCHMARK(BM_WebsocketReportToBlockInstruction)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

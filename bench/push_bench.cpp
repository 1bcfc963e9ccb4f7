// Uploading activity files against the local HTTPS fake of the service.
//
// BM_Upload100ActivityFiles: one push pass over 100 waiting files against
// the `curl` command-line tool making the same 100 posts (same form, same
// server, same trust bundle), one transfer per file as the pass makes them.
// The counter "ratio_to_curl" is the pass's time over curl's.
//
// BM_DrainBacklog: one pass over a backlog of N files; the fitted complexity
// shows whether the cost per file stays flat as the backlog grows.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_root.h"
#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "harness/point_at_service.h"
#include "network/request.h"
#include "platform/driver.h"
#include "platform/trust_store.h"
#include "tracking/activities_manager.h"
#include "tracking/logger.h"
#include "tracking/pusher.h"

extern char** environ;

namespace {

constexpr const char* account_key = "bench-account-key";

// A private stand-in root, the fake service, and the client pointed at it.
class upload_bench {
 public:
  upload_bench() {
    fake_ = std::make_unique<qv_fake::service>(root_.path() + "/fake-service");
    qv_test::trust_service_authority(fake_->ca_file());
    qv_test::point_client_at_service(fake_->host(), fake_->probe_url());
    config& settings = config::instance();
    settings.account_key.set(account_key);
    settings.data_key.set("bench-data-key");
    settings.computer_name.set("BENCH-PC");
    settings.os_username.set("bench");
    settings.backup_log.set(false);
    settings.debug_log_send_enabled.set(false);
    settings.mirrored_accounts.set({});
    settings.activated_this_run.set(true);
    // The curl tool trusts what the client trusts: the same hashed
    // directory, and the fake's authority as its CA file so that the tool's
    // built-in bundle is not read either.
    ca_file_ = fake_->ca_file();
    ca_directory_ = platform::system_ca_directory().value_or("");
  }
  ~upload_bench() = default;
  upload_bench(const upload_bench&) = delete;
  upload_bench& operator=(const upload_bench&) = delete;

  // `count` gzip activity files of 100 lines each, as the buffer writes them.
  std::vector<std::string> make_files(int count) {
    std::string text;
    for (int i = 0; i < 100; ++i)
      text += "code,1.9" + std::to_string(i % 7) +
              ",,main.cpp - quorvel - Visual Studio Code,,2026-03-01 09:" + std::to_string(10 + i % 50) +
              ":00,2026-03-01 09:" + std::to_string(10 + i % 50) + ":07,,,,,\r\n";
    for (int i = 0; i < count; ++i) logger::write_csv_string_to_qv_activities_file(text);
    return qv::filesystem::list_directory(activities_directory());
  }

  // The same multipart post the client makes, by the curl tool, one process
  // (and so one connection) per file.
  void curl_post(const std::string& path) const {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string uuid = name.substr(0, name.rfind('.'));
    std::vector<std::string> args = {"curl",
                                     "-s",
                                     "-o",
                                     "/dev/null",
                                     "--cacert",
                                     ca_file_,
                                     "--capath",
                                     ca_directory_,
                                     "-H",
                                     "Accept: application/json",
                                     "-F",
                                     std::string("account_key=") + account_key,
                                     "-F",
                                     "computer_name=BENCH-PC",
                                     "-F",
                                     "os_username=bench",
                                     "-F",
                                     std::string("client_version=") + network::client_version,
                                     "-F",
                                     std::string("os_id=") + network::os_id,
                                     "-F",
                                     std::string("data_version=") + network::data_version,
                                     "-F",
                                     "gz=1",
                                     "-F",
                                     "file=@" + path + ";filename=" + name,
                                     "-F",
                                     "file_uuid=" + uuid,
                                     "https://" + fake_->host() + "/collect"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    waitpid(pid, &status, 0);
  }

  qv_fake::service& fake() { return *fake_; }

 private:
  bench_root root_;  // outlives the fake, whose files are in it
  std::unique_ptr<qv_fake::service> fake_;
  std::string ca_file_;
  std::string ca_directory_;
};

void BM_Upload100ActivityFiles(benchmark::State& state) {
  upload_bench bench;
  auto buffer = std::make_shared<qv::activities_manager>();
  qv::pusher pusher(buffer, config::instance());
  pusher.shove();  // the time zone goes once, outside the measurement
  using clock = std::chrono::steady_clock;
  clock::duration client{};
  clock::duration curl{};
  std::size_t uploads = 0;

  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> files = bench.make_files(100);
    const auto curl_start = clock::now();
    for (const auto& path : files) bench.curl_post(path);
    curl += clock::now() - curl_start;
    bench.fake().clear_records();
    state.ResumeTiming();

    const auto start = clock::now();
    pusher.shove();
    client += clock::now() - start;

    state.PauseTiming();
    uploads += bench.fake().request_count(qv_fake::operation::upload_activity_log);
    state.ResumeTiming();
  }
  state.counters["ratio_to_curl"] =
      curl.count() > 0 ? static_cast<double>(client.count()) / static_cast<double>(curl.count()) : 0;
  state.counters["curl_ms"] =
      std::chrono::duration<double, std::milli>(curl).count() / static_cast<double>(state.iterations());
  state.counters["uploads_per_pass"] = static_cast<double>(uploads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Upload100ActivityFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DrainBacklog(benchmark::State& state) {
  upload_bench bench;
  auto buffer = std::make_shared<qv::activities_manager>();
  qv::pusher pusher(buffer, config::instance());
  pusher.shove();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    bench.make_files(count);
    bench.fake().clear_records();
    state.ResumeTiming();
    pusher.shove();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_DrainBacklog)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

// quorvel_crash_child: the client's daemon at work for the crash test, which
// kills it (SIGKILL) at random moments. It scans a scripted desktop whose
// focus changes every few milliseconds (every window title is unique), pushes
// every few tens of milliseconds to the fake service the test runs, and saves
// the configuration over and over from a thread of its own.
//
//   quorvel_crash_child <root> <service host> <probe url> <run> work|drain
//
// "work" prints "started" once the daemon runs and goes on until killed (or
// 30 s passed). "drain" shows nothing new and stops the daemon gracefully
// once the activities folder holds no finished file; exit code 0 then.
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "harness/point_at_service.h"
#include "harness/recording_ui.h"
#include "platform/driver.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"

namespace {

namespace driver = platform::driver;
using namespace std::chrono_literals;

void configure(const std::string& host, const std::string& probe_url) {
  // The test trusted the fake's authority in the shared root.
  qv_test::point_client_at_service(host, probe_url);
  config& c = config::instance();
  c.account_key.set("acct-crash-5d21c7");
  c.data_key.set("data-crash-77ab0e");
  c.computer_name.set("DESK-01");
  c.os_username.set("j.doe");
  c.first_time_running.set(false);
  c.debug_log_level.set(LOG_ERRORS);
  c.debug_log_send_enabled.set(false);
  c.backup_log.set(true);
  c.idle_activities.set({});
  c.mirrored_accounts.set({});
  c.paused_until.set(invalid_time());
  c.logging_schedule_override_until.set(invalid_time());
  c.scan_interval.set(qv::duration{20'000});           // 2 ms
  c.push_initial_interval.set(qv::duration{100'000});  // 10 ms
  c.push_interval.set(qv::duration{300'000});          // 30 ms
  c.pull_initial_interval.set(qv::seconds(3600));
}

bool finished_files_left() {
  for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
    if (path.ends_with(".qvg") || path.ends_with(".qvc")) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: quorvel_crash_child <root> <host> <probe url> <run> work|drain\n");
    return 2;
  }
  // Never outlive the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::string root = argv[1];
  const int run = std::atoi(argv[4]);
  const bool drain = std::string(argv[5]) == "drain";
  driver::set_root(root);
  driver::set_time_zone("UTC0");
  configure(argv[2], argv[3]);
  config::instance().save();
  qv_test::recording_ui::install();

  // Each run's clock starts a day after the previous one's.
  qv_test::scan_desktop desk;
  desk.wait(static_cast<std::int64_t>(run) * 86'400);

  auto daemon = std::make_unique<qv::windows_daemon>();
  daemon->start();
  std::printf("started\n");
  std::fflush(stdout);

  if (drain) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (finished_files_left() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    daemon->stop();
    daemon->release_websocket_server();
    FocusManager::instance().waitForTasks();
    return finished_files_left() ? 1 : 0;
  }

  std::atomic<bool> saving = true;
  std::thread saver([&] {
    for (std::int64_t n = 1; saving; ++n) {
      config::instance().last_update_check.set(qv::seconds(n));
      config::instance().save();
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (int window = 0; std::chrono::steady_clock::now() < deadline; ++window) {
    desk.wait(10);
    desk.show(static_cast<DWORD>(5000 + window % 50), "notepad.exe",
              "crash-r" + std::to_string(run) + "-w" + std::to_string(window) + " - Notepad");
    std::this_thread::sleep_for(3ms);
  }
  saving = false;
  saver.join();
  daemon->stop();
  daemon->release_websocket_server();
  return 0;
}

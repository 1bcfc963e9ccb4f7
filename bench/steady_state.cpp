// quorvel_steady_state: the whole client's cost over a long simulated run
// (tracking, the service client and the extension server; no web view).
// The real scanner makes one pass per simulated second (the wall clock and
// tick count frozen and moved on by one second a pass), the pusher and the
// puller run at their default intervals of simulated time against the fake
// service, and the extension server listens throughout. The fake runs in a
// child process, so its work is not counted.
//
//   quorvel_steady_state [--passes=N] [--json=FILE]
//
// Prints the CPU seconds per minute of tracked time (getrusage, after a
// warm-up hour), the resident memory (VmRSS, VmHWM) and its growth from the
// end of the warm-up to the end of the run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "core/time_point.h"
#include "fake_service/fake_service.h"
#include "network/transfer_settings.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/recording_ui.h"
#include "tracking/activities_manager.h"
#include "tracking/focus_manager.h"
#include "tracking/puller.h"
#include "tracking/pusher.h"
#include "tracking/scanner.h"
#include "tracking/websocket_server.h"

namespace {

namespace driver = platform::driver;

constexpr std::int64_t warm_up_passes = 3'600;

class temporary_root {
 public:
  temporary_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-steady-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~temporary_root() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  temporary_root(const temporary_root&) = delete;
  temporary_root& operator=(const temporary_root&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
long status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The fake service in a child process, forked before this process starts any
// thread. It lives until the pipe to it closes.
class fake_in_child {
 public:
  explicit fake_in_child(const std::string& folder) {
    int to_parent[2];
    int to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(to_parent[0]);
      close(to_child[1]);
      int status = 0;
      {
        qv_fake::service fake(folder);
        const std::string where = fake.host() + "\n" + fake.probe_url() + "\n" + fake.ca_file() + "\n";
        if (write(to_parent[1], where.data(), where.size()) != static_cast<ssize_t>(where.size())) status = 1;
        close(to_parent[1]);
        char byte;
        while (read(to_child[0], &byte, 1) > 0) {
        }
        fake.stop();
      }
      _exit(status);
    }
    close(to_parent[1]);
    close(to_child[0]);
    keep_alive_ = to_child[1];
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(to_parent[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(to_parent[0]);
    std::istringstream lines(text);
    if (!std::getline(lines, host_) || !std::getline(lines, probe_url_) || !std::getline(lines, ca_file_))
      throw std::runtime_error("the fake service did not start");
  }
  ~fake_in_child() {
    close(keep_alive_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  fake_in_child(const fake_in_child&) = delete;
  fake_in_child& operator=(const fake_in_child&) = delete;

  const std::string& host() const { return host_; }
  const std::string& probe_url() const { return probe_url_; }
  const std::string& ca_file() const { return ca_file_; }

 private:
  pid_t pid_ = -1;
  int keep_alive_ = -1;
  std::string host_;
  std::string probe_url_;
  std::string ca_file_;
};

void configure(const fake_in_child& fake) {
  config& c = config::instance();
  c.url.set(fake.host());
  c.api_url.set("");
  c.account_key.set("steady-account-5d2e90");
  c.data_key.set("steady-data-71ac4f");
  c.computer_name.set("STEADY-PC");
  c.os_username.set("steady");
  c.first_time_running.set(false);
  c.activated_this_run.set(true);
  c.debug_log_level.set(LOG_ERRORS);
  c.debug_log_send_enabled.set(false);
  c.mirrored_accounts.set({});
  c.proxy_server.set("");
  c.paused_until.set(invalid_time());
  c.logging_schedule_override_until.set(invalid_time());
  c.logging_schedule_enabled.set(false);
  c.load_default_browser_support();
  network::transfer_settings::instance().connectivity_probe_url.set(fake.probe_url());
}

// A working day on repeat: an editor, a spreadsheet, a browser whose page
// changes, a ten-minute break an hour; the user types or clicks every second
// outside the break.
class desktop {
 public:
  desktop() : seconds_(std::time(nullptr) / 86'400 * 86'400 + 9 * 3'600) {
    driver::add_process({4100, "notepad.exe", "\\Program Files\\Apps\\notepad.exe"});
    driver::add_process({4200, "EXCEL.EXE", "\\Program Files\\Apps\\EXCEL.EXE"});
    driver::add_process({4300, "chrome.exe", "\\Program Files\\Apps\\chrome.exe"});
    editor_ = driver::add_window({.pid = 4100, .title = "Report.txt - Notepad"});
    sheet_ = driver::add_window({.pid = 4200, .title = "Budget 2027.xlsx - Excel"});
    browser_ = driver::add_window({.pid = 4300, .title = "Inbox - Mail - Google Chrome"});
    driver::set_foreground_window(editor_);
    move(0);
  }

  // One simulated second; the desktop changes as the script says.
  void step(std::int64_t second) {
    const std::int64_t in_hour = second % 3'600;
    move(1, in_hour < 3'000);
    if (in_hour % 300 == 0) {
      const std::int64_t slot = (second / 300) % 3;
      driver::set_foreground_window(slot == 0 ? editor_ : slot == 1 ? sheet_ : browser_);
    }
    if (in_hour % 90 == 45)
      driver::set_window_title(browser_, "Page " + std::to_string((second / 90) % 50) + " - Docs - Google Chrome");
  }

 private:
  void move(std::int64_t seconds, bool input = true) {
    seconds_ += seconds;
    tick_ += static_cast<ULONGLONG>(seconds) * 1000;
    driver::freeze_clock(driver::file_time(std::chrono::seconds(seconds_)));
    driver::freeze_tick_count(tick_);
    if (input) driver::set_last_input_tick(static_cast<DWORD>(tick_));
  }

  std::int64_t seconds_;
  ULONGLONG tick_ = 90'000'000;
  HWND editor_{};
  HWND sheet_{};
  HWND browser_{};
};

struct figures {
  std::int64_t passes = 0;
  double cpu_per_minute = 0;
  long rss_after_warm_up_kb = 0;
  long rss_end_kb = 0;
  long rss_max_kb = 0;
  long hwm_kb = 0;
  // What of it is the process's own (heap, stacks), not pages of shared
  // libraries.
  long anon_kb = 0;
  std::int64_t uploads = 0;
  std::size_t files_waiting = 0;
  std::size_t log_lines = 0;
};

std::size_t count_lines(const std::string& path) {
  std::ifstream in(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

figures run(std::int64_t passes, const fake_in_child& fake) {
  driver::trust_root_certificate(read_file(fake.ca_file()));
  configure(fake);
  qv_test::recording_ui::install();
  const bool extension_server = websocket_server::start();
  if (!extension_server) std::cerr << "quorvel_steady_state: the extension server did not start\n";

  figures out;
  out.passes = passes;
  {
    desktop desk;
    config& c = config::instance();
    auto activities = std::make_shared<qv::activities_manager>();
    scanner scan(activities);
    qv::pusher push(activities, c);
    qv::puller pull(c);
    const std::int64_t push_every = std::max<std::int64_t>(1, c.push_interval.get() / qv::seconds(1));
    const std::int64_t pull_every = std::max<std::int64_t>(1, c.pull_interval.get() / qv::seconds(1));

    // The first hour (a tenth of a short run) fills caches and the buffer.
    const std::int64_t warm_up = std::min(warm_up_passes, passes / 10);
    double cpu_start = cpu_seconds();
    for (std::int64_t second = 1; second <= passes; ++second) {
      desk.step(second);
      scan.scan();
      if (second % push_every == 0) {
        push.shove();
        ++out.uploads;
      }
      if (second % pull_every == 0) {
        pull.pull_messages();
        pull.update_browser_support_when_due();
      }
      if (second == warm_up) {
        cpu_start = cpu_seconds();
        out.rss_after_warm_up_kb = status_kb("VmRSS");
      }
      if (second % 3'600 == 0) out.rss_max_kb = std::max(out.rss_max_kb, status_kb("VmRSS"));
    }
    const double measured_minutes = static_cast<double>(passes - warm_up) / 60.0;
    out.cpu_per_minute = measured_minutes > 0 ? (cpu_seconds() - cpu_start) / measured_minutes : 0;
    out.rss_end_kb = status_kb("VmRSS");
    out.rss_max_kb = std::max(out.rss_max_kb, out.rss_end_kb);
    out.hwm_kb = status_kb("VmHWM");
    out.anon_kb = status_kb("RssAnon");
    // Every file written was accepted (sent files are deleted), and what the
    // client logged at errors level on the way.
    push.shove();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(activities_directory(), ec)) {
      (void)e;
      ++out.files_waiting;
    }
    out.log_lines = count_lines(debug_log_file_path());
  }
  if (extension_server) websocket_server::stop();
  FocusManager::instance().waitForTasks();
  qv::ui::set_instance_for_tests(nullptr);
  return out;
}

std::int64_t passes_argument(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || value < 10) throw std::invalid_argument("not a pass count: " + text);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::int64_t passes = 100'000;
    std::string json_file;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg.rfind("--passes=", 0) == 0)
        passes = passes_argument(arg.substr(9));
      else if (arg.rfind("--json=", 0) == 0)
        json_file = arg.substr(7);
      else {
        std::cerr << "usage: quorvel_steady_state [--passes=N] [--json=FILE]\n";
        return 2;
      }
    }
    temporary_root root;
    figures f;
    {
      fake_in_child fake(root.path() + "/fake-service");
      std::signal(SIGPIPE, SIG_IGN);
      driver::set_root(root.path() + "/client");
      driver::reset_desktop();
      driver::set_time_zone("UTC0");
      const auto started = std::chrono::steady_clock::now();
      f = run(passes, fake);
      const double real_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::cout << "steady state: " << f.passes << " scan passes (" << f.passes / 3'600 << " h simulated) in "
                << real_seconds << " s, " << f.uploads << " push passes\n"
                << "  CPU per minute of tracked time: " << f.cpu_per_minute << " s\n"
                << "  VmRSS after warm-up " << f.rss_after_warm_up_kb << " kB, at the end " << f.rss_end_kb
                << " kB, largest sample " << f.rss_max_kb << " kB; VmHWM " << f.hwm_kb << " kB; RssAnon " << f.anon_kb
                << " kB\n"
                << "  files not uploaded at the end: " << f.files_waiting << "; debug log lines: " << f.log_lines
                << "\n";
    }
    debug_log::shutdown();
    driver::reset_desktop();
    if (!json_file.empty()) {
      std::ofstream json(json_file);
      json << "{\"passes\":" << f.passes << ",\"cpu_seconds_per_minute\":" << f.cpu_per_minute
           << ",\"rss_after_warm_up_kb\":" << f.rss_after_warm_up_kb << ",\"rss_end_kb\":" << f.rss_end_kb
           << ",\"rss_max_kb\":" << f.rss_max_kb << ",\"hwm_kb\":" << f.hwm_kb << ",\"anon_kb\":" << f.anon_kb
           << ",\"files_waiting\":" << f.files_waiting << ",\"debug_log_lines\":" << f.log_lines << "}\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quorvel_steady_state: " << e.what() << "\n";
    return 1;
  }
}

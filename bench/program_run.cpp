// quorvel_program_run: the whole client program as users run it, in real
// time: start-up, the shell and its message loop on the main thread, the
// daemon's threads at their default intervals against the fake service (a
// process of its own), shutdown. Beside it, in the same run, the floor: a
// bare thread that waits 25 ms in a loop, the least any program with the
// loop's input wait can cost.
//
//   quorvel_program_run [--seconds=N] [--warm-up=N] [--json=FILE]
//
// Three children run at once for N seconds (default 180) after a warm-up
// (default 15 s): "idle" (one window in front, no input), "scripted" (a title
// change every 5 s, a window switch every 20 s, input every second) and
// "floor". Each measures itself over the window: CPU (getrusage, every
// thread), the main thread's wake-ups (its context switches), its private
// memory (anonymous pages) and Pss at the end. Prints one line a child and,
// with --json, writes them as one object.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/run_client.h"
#include "core/config.h"
#include "core/time_point.h"
#include "fake_process.h"
#include "harness/point_at_service.h"
#include "harness/temporary_folder.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "ui/windows/windows_system_tray.h"

namespace {

namespace driver = platform::driver;
using namespace std::chrono_literals;

struct options {
  int seconds = 180;
  int warm_up = 15;
  std::string json;
  std::string child;  // the child's mode; empty in the parent
  std::string root;
};

long field_of(const std::string& path, const std::string& key) {
  std::ifstream in(path);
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

struct sample {
  double cpu = 0;
  long switches = 0;  // of the measured thread
  std::chrono::steady_clock::time_point at;
};

sample take(pid_t thread) {
  const std::string status = "/proc/self/task/" + std::to_string(thread) + "/status";
  return {cpu_seconds(), field_of(status, "voluntary_ctxt_switches") + field_of(status, "nonvoluntary_ctxt_switches"),
          std::chrono::steady_clock::now()};
}

std::string result_line(const std::string& mode, const sample& a, const sample& b) {
  const double seconds = std::chrono::duration<double>(b.at - a.at).count();
  char line[512];
  std::snprintf(line, sizeof line,
                "{\"mode\":\"%s\",\"seconds\":%.1f,\"cpu_seconds_per_minute\":%.6f,\"main_wakeups_per_second\":%.2f,"
                "\"private_kb\":%ld,\"pss_kb\":%ld}",
                mode.c_str(), seconds, (b.cpu - a.cpu) * 60.0 / seconds,
                static_cast<double>(b.switches - a.switches) / seconds,
                field_of("/proc/self/smaps_rollup", "Anonymous"), field_of("/proc/self/smaps_rollup", "Pss"));
  return line;
}

pid_t this_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int run_floor(const options& o) {
  std::atomic<bool> stop{false};
  std::atomic<pid_t> tid{0};
  std::thread waiter([&] {
    tid = this_thread_id();
    while (!stop) std::this_thread::sleep_for(25ms);
  });
  std::this_thread::sleep_for(std::chrono::seconds(o.warm_up));
  const sample a = take(tid);
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const sample b = take(tid);
  stop = true;
  waiter.join();
  std::printf("%s\n", result_line("floor", a, b).c_str());
  return 0;
}

HWND client_window() {
  for (const auto& icon : driver::tray_icons())
    if (icon.id == qv::windows_system_tray::tray_icon_id && icon.window_alive) return icon.window;
  return nullptr;
}

// The desktop as the user works it: two windows, the first in front; in
// "scripted", the title changes every 5 s, the front window every 20 s and
// input comes every second; in "idle" nothing happens and no input comes.
class desktop {
 public:
  explicit desktop(bool scripted) : scripted_(scripted) {
    driver::add_process({5100, "notepad.exe", "\\Program Files\\Apps\\notepad.exe"});
    driver::add_process({5200, "EXCEL.EXE", "\\Program Files\\Apps\\EXCEL.EXE"});
    windows_[0] = driver::add_window({.pid = 5100, .title = "Notes.txt - Notepad"});
    windows_[1] = driver::add_window({.pid = 5200, .title = "Budget.xlsx - Excel"});
    driver::set_foreground_window(windows_[0]);
    driver::set_last_input_tick(static_cast<DWORD>(GetTickCount64()));
    if (scripted_) script_ = std::thread([this] { run(); });
  }
  ~desktop() {
    stop_ = true;
    if (script_.joinable()) script_.join();
  }
  desktop(const desktop&) = delete;
  desktop& operator=(const desktop&) = delete;

 private:
  void run() {
    for (int second = 1; !stop_; ++second) {
      std::this_thread::sleep_for(1s);
      driver::set_last_input_tick(static_cast<DWORD>(GetTickCount64()));
      if (second % 20 == 0) {
        front_ = 1 - front_;
        driver::set_foreground_window(windows_[front_]);
      } else if (second % 5 == 0) {
        driver::set_window_title(windows_[front_], "Page " + std::to_string(second / 5) + " - Notes");
      }
    }
  }

  bool scripted_;
  HWND windows_[2]{};
  int front_ = 0;
  std::atomic<bool> stop_{false};
  std::thread script_;
};

int run_client_child(const options& o) {
  driver::set_root(o.root);
  driver::set_time_zone("UTC0");
  const pid_t main_thread = this_thread_id();
  desktop desk(o.child == "scripted");
  std::string line;
  std::thread measure([&] {
    HWND window = nullptr;
    for (int i = 0; i < 3000 && !(window = client_window()); ++i) std::this_thread::sleep_for(20ms);
    if (!window) {
      line = "{\"mode\":\"" + o.child + "\",\"error\":\"the client put up no tray icon\"}";
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(o.warm_up));
    const sample a = take(main_thread);
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    const sample b = take(main_thread);
    line = result_line(o.child, a, b);
    PostMessageW(window, WM_QUIT, 0, 0);
  });
  const char* arguments[] = {"C:\\Program Files\\Quorvel\\quorvel.exe"};
  const int code = qv::run_client(1, arguments);
  measure.join();
  std::printf("%s\n", line.c_str());
  return code;
}

// A signed-in user at the default intervals, against the fake.
void configure(const std::string& root, const qv_bench::fake_process& fake) {
  driver::set_root(root);
  qv_test::point_client_at_service(fake.host(), fake.probe_url());
  qv_test::trust_service_authority(fake.ca_file());
  config& c = config::instance();
  c.account_key.set("program-account-6a1c02");
  c.data_key.set("program-data-93be47");
  c.first_time_running.set(false);
  c.debug_log_level.set(LOG_ERRORS);
  c.debug_log_send_enabled.set(false);
  c.check_updates.set(false);
  c.logging_enabled.set(true);
  c.logging_schedule_enabled.set(false);
  c.paused_until.set(invalid_time());
  c.logging_schedule_override_until.set(invalid_time());
  c.mirrored_accounts.set({});
  c.save();
}

// This program's own path, named before any fork (so that a profiler that
// runs it, and its children, sees the program and not itself).
std::string own_path() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot name this program");
  return path.string();
}

pid_t start_child(const options& o, const std::string& mode, const std::string& root, const std::string& output) {
  static const std::string program = own_path();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!std::freopen(output.c_str(), "w", stdout)) _exit(127);
    const std::string seconds = "--seconds=" + std::to_string(o.seconds);
    const std::string warm_up = "--warm-up=" + std::to_string(o.warm_up);
    const std::string child = "--child=" + mode;
    const std::string at = "--root=" + root;
    execl(program.c_str(), "quorvel_program_run", seconds.c_str(), warm_up.c_str(), child.c_str(), at.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int run_parent(const options& o) {
  qv_test::temporary_folder folder("qv-program-run");
  qv_bench::fake_process fake(folder.path() + "/fake-service");
  const std::vector<std::string> modes{"idle", "scripted", "floor"};
  std::vector<pid_t> children;
  for (const auto& mode : modes) {
    const std::string root = folder.path() + "/" + mode;
    if (mode != "floor") configure(root, fake);
    children.push_back(start_child(o, mode, root, folder.path() + "/" + mode + ".out"));
  }
  std::string json = "{";
  int failures = 0;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    std::ifstream in(folder.path() + "/" + modes[i] + ".out");
    std::string line, last;
    while (std::getline(in, line))
      if (line.rfind("{\"mode\"", 0) == 0) last = line;
    if (last.empty() || last.find("\"error\"") != std::string::npos) {
      ++failures;
      std::cerr << modes[i] << ": " << (last.empty() ? "no figures (exit status " + std::to_string(status) + ")" : last)
                << "\n";
      last = "{\"mode\":\"" + modes[i] + "\",\"error\":\"no figures\"}";
    }
    std::cout << last << "\n";
    json += (i ? "," : "") + ("\"" + modes[i] + "\":") + last;
  }
  json += "}";
  if (!o.json.empty()) std::ofstream(o.json) << json << "\n";
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      const std::string prefix = std::string(name) + "=";
      return a.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
    };
    if (const char* v = value("--seconds"))
      o.seconds = std::atoi(v);
    else if (const char* v = value("--warm-up"))
      o.warm_up = std::atoi(v);
    else if (const char* v = value("--json"))
      o.json = v;
    else if (const char* v = value("--child"))
      o.child = v;
    else if (const char* v = value("--root"))
      o.root = v;
    else {
      std::cerr << "usage: quorvel_program_run [--seconds=N] [--warm-up=N] [--json=FILE]\n";
      return 2;
    }
  }
  if (o.seconds <= 0 || o.warm_up < 0) {
    std::cerr << "quorvel_program_run: --seconds must be positive\n";
    return 2;
  }
  try {
    if (o.child == "floor") return run_floor(o);
    if (!o.child.empty()) return run_client_child(o);
    return run_parent(o);
  } catch (const std::exception& e) {
    std::cerr << "quorvel_program_run: " << e.what() << "\n";
    return 1;
  }
}

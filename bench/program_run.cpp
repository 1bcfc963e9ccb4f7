// quorvel_program_run: the whole client program as users run it, in real
// time: start-up, the shell and its message loop on the main thread, the
// daemon's threads at their default intervals against the fake service (a
// process of its own), shutdown. Beside it, in the same run, the floor: a
// bare thread that waits 25 ms in a loop, the least any program with the
// loop's input wait can cost.
//
//   quorvel_program_run [--seconds=N] [--warm-up=N] [--pairs=N] [--json=FILE]
//
// The children run at once for N seconds (default 180) after a warm-up
// (default 45 s, past the start-up's first pull), each pinned to a processor it shares with its floor: the
// "idle" client (one window in front, no input) --pairs times (default 3),
// each on a processor of its own, and the "scripted" one (a title change
// every 5 s, a window switch every 20 s, input every second) on another.
// A wake-up's cost depends on the processor (here two floors started together
// differ by up to 2x, and by as much from minute to minute); beside its own
// floor, on one processor, a client's ratio holds within a few percent. Each
// child measures itself over the window: CPU (getrusage, every thread), the
// main thread's wake-ups (its context switches), its private memory
// (anonymous pages) and Pss at the end. Prints one line a child, then the
// idle figure of the pair with the median ratio and the scripted one, each
// with its ratio to its floor; with --json, writes those as one object.
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // Past the start-up's first pull (30 s in, with the browser-support list):
  // the window measures the client as it stays.
  int warm_up = 45;
  int pairs = 3;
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

// The processors this program may run on, the last first (the first ones
// take more of the machine's interrupts).
std::vector<int> processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> found;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
      if (CPU_ISSET(cpu, &set)) found.push_back(cpu);
  if (found.empty()) found.push_back(0);
  return found;
}

pid_t start_child(const options& o, const std::string& mode, const std::string& root, const std::string& output,
                  int cpu) {
  static const std::string program = own_path();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Every thread the child starts inherits the processor.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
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

struct child {
  std::string mode;  // "idle", "scripted" or "floor"
  int pair = 0;      // the client and the floor that share a processor
  int cpu = 0;
  std::string name;  // of its root and output
  pid_t pid = -1;
  std::string line;  // its figures
  double cpu_per_minute = 0;
};

double number_after(const std::string& line, const std::string& key) {
  const auto at = line.find("\"" + key + "\":");
  return at == std::string::npos ? 0 : std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

// A child's figures with the parent's additions before the closing brace.
std::string with(const std::string& line, const std::string& more) {
  return line.substr(0, line.rfind('}')) + "," + more + "}";
}

std::string ratio_text(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", ratio);
  return text;
}

int run_parent(const options& o) {
  qv_test::temporary_folder folder("qv-program-run");
  qv_bench::fake_process fake(folder.path() + "/fake-service");
  const std::vector<int> cpus = processors();
  std::vector<child> children;
  for (int pair = 0; pair <= o.pairs; ++pair) {
    const int cpu = cpus[static_cast<std::size_t>(pair) % cpus.size()];
    const std::string client = pair < o.pairs ? "idle" : "scripted";
    for (const std::string& mode : {client, std::string("floor")}) {
      child c;
      c.mode = mode;
      c.pair = pair;
      c.cpu = cpu;
      c.name = mode + "-" + std::to_string(pair);
      children.push_back(c);
    }
  }
  for (auto& c : children) {
    const std::string root = folder.path() + "/" + c.name;
    if (c.mode != "floor") configure(root, fake);
    c.pid = start_child(o, c.mode, root, folder.path() + "/" + c.name + ".out", c.cpu);
  }
  int failures = 0;
  for (auto& c : children) {
    int status = 0;
    waitpid(c.pid, &status, 0);
    std::ifstream in(folder.path() + "/" + c.name + ".out");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("{\"mode\"", 0) == 0) c.line = line;
    if (c.line.empty() || c.line.find("\"error\"") != std::string::npos) {
      ++failures;
      std::cerr << c.name << ": "
                << (c.line.empty() ? "no figures (exit status " + std::to_string(status) + ")" : c.line) << "\n";
      c.line = "{\"mode\":\"" + c.mode + "\",\"error\":\"no figures\"}";
    } else {
      c.cpu_per_minute = number_after(c.line, "cpu_seconds_per_minute");
    }
    c.line = with(c.line, "\"pair\":" + std::to_string(c.pair) + ",\"cpu\":" + std::to_string(c.cpu));
    std::cout << c.line << "\n";
  }
  if (failures) {
    if (!o.json.empty())
      std::ofstream(o.json) << "{\"idle\":{\"error\":\"no figures\"},\"scripted\":{\"error\":\"no figures\"},"
                               "\"floor\":{\"error\":\"no figures\"}}\n";
    return 1;
  }
  // Each client's ratio to the floor beside it; the idle figure is the pair
  // with the median ratio.
  auto floor_of = [&](int pair) -> const child& {
    return *std::find_if(children.begin(), children.end(),
                         [&](const child& c) { return c.mode == "floor" && c.pair == pair; });
  };
  auto ratio_of = [&](const child& client) {
    const double floor = floor_of(client.pair).cpu_per_minute;
    return floor > 0 ? client.cpu_per_minute / floor : 0.0;
  };
  std::vector<const child*> idle;
  for (const auto& c : children)
    if (c.mode == "idle") idle.push_back(&c);
  std::sort(idle.begin(), idle.end(), [&](const child* a, const child* b) { return ratio_of(*a) < ratio_of(*b); });
  const child& median = *idle[idle.size() / 2];
  const child& scripted =
      *std::find_if(children.begin(), children.end(), [](const child& c) { return c.mode == "scripted"; });
  std::string ratios;
  for (const child* c : idle) ratios += (ratios.empty() ? "" : ",") + ratio_text(ratio_of(*c));
  const std::string summary =
      "{\"idle\":" +
      with(median.line, "\"ratio_to_floor\":" + ratio_text(ratio_of(median)) + ",\"ratios\":[" + ratios + "]") +
      ",\"floor\":" + floor_of(median.pair).line +
      ",\"scripted\":" + with(scripted.line, "\"ratio_to_floor\":" + ratio_text(ratio_of(scripted))) +
      ",\"scripted_floor\":" + floor_of(scripted.pair).line + "}";
  std::cout << "idle ratios to their floors: " << ratios << " (median " << ratio_text(ratio_of(median))
            << "); scripted: " << ratio_text(ratio_of(scripted)) << "\n";
  if (!o.json.empty()) std::ofstream(o.json) << summary << "\n";
  return 0;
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
    else if (const char* v = value("--pairs"))
      o.pairs = std::atoi(v);
    else if (const char* v = value("--json"))
      o.json = v;
    else if (const char* v = value("--child"))
      o.child = v;
    else if (const char* v = value("--root"))
      o.root = v;
    else {
      std::cerr << "usage: quorvel_program_run [--seconds=N] [--warm-up=N] [--pairs=N] [--json=FILE]\n";
      return 2;
    }
  }
  if (o.seconds <= 0 || o.warm_up < 0 || o.pairs <= 0) {
    std::cerr << "quorvel_program_run: --seconds and --pairs must be positive\n";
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

// quorvel_steady_state: the whole client's cost over a long simulated run
// (tracking, the service client and the extension server; no web view).
// The real scanner makes one pass per simulated second (the wall clock and
// tick count frozen and moved on by one second a pass), the pusher and the
// puller run at their default intervals of simulated time against the fake
// service, and the extension server listens throughout. The main thread
// scans; as in the daemon, pushing and pulling run on threads of their own
// (so each has its own malloc arena), handed their passes one at a time. The
// fake is a program of its own in a child process, so neither its work nor
// its pages are counted.
//
//   quorvel_steady_state [--passes=N] [--json=FILE] [--breakdown]
//
// Prints the CPU seconds per minute of tracked time (getrusage, after a
// warm-up hour) and the memory as a user sees it, the largest hourly samples
// of /proc/self/smaps_rollup: the private memory as Windows' task manager
// counts a process's private working set (its anonymous pages: heap, stacks
// and the written copies of library pages; not the clean pages of a library
// that only this process happens to map, which the system could share), and
// the proportional set (Pss: a page mapped by n processes counts 1/n). The
// resident peak (VmHWM) and every page no other process maps are printed too.
// Growth is judged on the live heap (the bytes of the blocks allocated and
// not freed, bench/live_heap.h, so the allocator's caches filling is not
// growth) from halfway to the end, both taken at the hour's turn, right after
// a push and a pull pass (as is VmRSS, printed with it).
// --breakdown adds, at the end of the run, the resident memory of each
// mapping and glibc's malloc_stats().
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/malloc_arenas.h"
#include "core/paths.h"
#include "core/time_point.h"
#include "fake_process.h"
#include "harness/point_at_service.h"
#include "harness/recording_ui.h"
#include "harness/temporary_folder.h"
#include "live_heap.h"
#include "network/curl_global.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/activities_manager.h"
#include "tracking/focus_manager.h"
#include "tracking/puller.h"
#include "tracking/pusher.h"
#include "tracking/scanner.h"
#include "tracking/websocket_server.h"

namespace {

namespace driver = platform::driver;

constexpr std::int64_t warm_up_passes = 3'600;

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
long status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

// One reading of /proc/self/smaps_rollup, in kB: the resident pages, their
// proportional share (a page mapped by n processes counts 1/n) and those
// mapped by this process alone (the client's own: heap, stacks, written
// library data, library pages no other process maps).
struct memory_sample {
  long rss = 0;
  long pss = 0;
  long unshared = 0;   // Private_Clean + Private_Dirty
  long anonymous = 0;  // the private working set's counterpart
  long shared = 0;
};

memory_sample sample_memory() {
  memory_sample m;
  std::ifstream in("/proc/self/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    const long kb = std::strtol(line.c_str() + colon + 1, nullptr, 10);
    if (key == "Rss")
      m.rss = kb;
    else if (key == "Pss")
      m.pss = kb;
    else if (key == "Private_Clean" || key == "Private_Dirty")
      m.unshared += kb;
    else if (key == "Anonymous")
      m.anonymous = kb;
    else if (key == "Shared_Clean" || key == "Shared_Dirty")
      m.shared += kb;
  }
  return m;
}

// The resident memory of each mapping (files by name, the rest as the kernel
// names them), largest first, and glibc's count of each malloc arena.
void print_breakdown() {
  struct row {
    long rss = 0, pss = 0, private_kb = 0, shared = 0, anonymous = 0;
  };
  std::vector<std::pair<std::string, row>> rows;
  auto find = [&](const std::string& name) -> row& {
    for (auto& [n, r] : rows)
      if (n == name) return r;
    return rows.emplace_back(name, row{}).second;
  };
  std::ifstream in("/proc/self/smaps");
  row* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    const auto space = line.find(' ');
    if (space != std::string::npos && (colon == std::string::npos || space < colon)) {
      // "start-end perms offset dev inode [name]"
      std::istringstream header(line);
      std::string range, perms, offset, device, inode, name;
      header >> range >> perms >> offset >> device >> inode;
      std::getline(header >> std::ws, name);
      if (name.empty()) name = inode == "0" ? "[anonymous]" : "[unnamed]";
      if (name.rfind("[anon:", 0) == 0 || name.rfind("[stack:", 0) == 0) name = "[anonymous]";
      if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
      current = &find(name);
      continue;
    }
    if (!current || colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    const long kb = std::strtol(line.c_str() + colon + 1, nullptr, 10);
    if (key == "Rss")
      current->rss += kb;
    else if (key == "Pss")
      current->pss += kb;
    else if (key == "Private_Clean" || key == "Private_Dirty")
      current->private_kb += kb;
    else if (key == "Shared_Clean" || key == "Shared_Dirty")
      current->shared += kb;
    else if (key == "Anonymous")
      current->anonymous += kb;
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
  row total;
  std::printf("  %-32s %8s %8s %8s %8s %8s\n", "mapping (kB)", "Rss", "Pss", "private", "shared", "anon");
  for (const auto& [name, r] : rows) {
    if (r.rss == 0) continue;
    std::printf("  %-32s %8ld %8ld %8ld %8ld %8ld\n", name.substr(0, 32).c_str(), r.rss, r.pss, r.private_kb, r.shared,
                r.anonymous);
    total.rss += r.rss;
    total.pss += r.pss;
    total.private_kb += r.private_kb;
    total.shared += r.shared;
    total.anonymous += r.anonymous;
  }
  std::printf("  %-32s %8ld %8ld %8ld %8ld %8ld\n", "total", total.rss, total.pss, total.private_kb, total.shared,
              total.anonymous);
  std::size_t threads = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    (void)e;
    ++threads;
  }
  std::printf("  threads: %zu; malloc arenas (malloc_stats, on standard error):\n", threads);
  std::fflush(stdout);
  malloc_stats();
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void configure(const qv_bench::fake_process& fake) {
  qv_test::point_client_at_service(fake.host(), fake.probe_url());
  config& c = config::instance();
  c.account_key.set("steady-account-5d2e90");
  c.data_key.set("steady-data-71ac4f");
  c.computer_name.set("STEADY-PC");
  c.os_username.set("steady");
  c.first_time_running.set(false);
  c.activated_this_run.set(true);
  c.debug_log_level.set(LOG_ERRORS);
  c.debug_log_send_enabled.set(false);
  c.mirrored_accounts.set({});
  c.paused_until.set(invalid_time());
  c.logging_schedule_override_until.set(invalid_time());
  c.logging_schedule_enabled.set(false);
  c.load_default_browser_support();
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

// One of the daemon's worker threads: the main thread hands it one pass at a
// time and waits for it, so the run stays as deterministic as on one thread
// while the worker allocates from its own malloc arena, as in the client.
class worker {
 public:
  worker() : thread_([this] { loop(); }) {}
  ~worker() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    condition_.notify_all();
    thread_.join();
  }
  worker(const worker&) = delete;
  worker& operator=(const worker&) = delete;

  // Runs `pass` on the worker; its exception comes back here.
  void run(std::function<void()> pass) {
    std::unique_lock lock(mutex_);
    pass_ = std::move(pass);
    condition_.notify_all();
    condition_.wait(lock, [this] { return !pass_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      condition_.wait(lock, [this] { return quit_ || pass_; });
      if (!pass_) return;
      lock.unlock();
      try {
        pass_();
      } catch (...) {
        failure_ = std::current_exception();
      }
      lock.lock();
      pass_ = nullptr;
      condition_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::function<void()> pass_;
  std::exception_ptr failure_;
  bool quit_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

struct figures {
  std::int64_t passes = 0;
  double cpu_per_minute = 0;
  long rss_after_warm_up_kb = 0;
  // Halfway and the end, each at the turn of an hour after the push and the
  // pull passes (the passes themselves when the run is too short for that):
  // growth after halfway is a leak; growth only before it is a cache
  // (glibc's per-thread caches of freed blocks among them) filling up.
  std::int64_t half_pass = 0;
  std::int64_t end_pass = 0;
  long rss_half_kb = 0;
  long rss_end_kb = 0;
  std::int64_t live_heap_half = 0;  // bytes
  std::int64_t live_heap_end = 0;
  // What the allocator counts as in use (mallinfo2's uordblks): the live
  // heap and its per-thread caches.
  std::size_t in_use_half = 0;
  std::size_t in_use_end = 0;
  long rss_max_kb = 0;
  long hwm_kb = 0;
  // Anonymous and file-backed resident pages at the end.
  long anon_kb = 0;
  long file_kb = 0;
  // The largest hourly samples (the end included) of the private memory
  // (anonymous pages), the proportional set and every page no other process
  // maps, and the shared pages in the sample of the largest Pss.
  long private_max_kb = 0;
  long pss_max_kb = 0;
  long unshared_max_kb = 0;
  long shared_at_pss_max_kb = 0;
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

void take_sample(figures& out) {
  const memory_sample m = sample_memory();
  out.rss_max_kb = std::max(out.rss_max_kb, m.rss);
  out.private_max_kb = std::max(out.private_max_kb, m.anonymous);
  out.unshared_max_kb = std::max(out.unshared_max_kb, m.unshared);
  if (m.pss > out.pss_max_kb) {
    out.pss_max_kb = m.pss;
    out.shared_at_pss_max_kb = m.shared;
  }
}

// Where growth is judged: the first turn of an hour from halfway on, and the
// last one; the halfway pass and the last pass for a run too short for two.
std::pair<std::int64_t, std::int64_t> growth_points(std::int64_t passes) {
  const std::int64_t hour = 3'600;
  const std::int64_t half = (passes / 2 + hour - 1) / hour * hour;
  const std::int64_t end = passes / hour * hour;
  if (half > 0 && end > half) return {half, end};
  return {passes / 2, passes};
}

figures run(std::int64_t passes, const qv_bench::fake_process& fake, bool breakdown) {
  // Held for the run, as the daemon holds it.
  const network::curl_global curl;
  qv_test::trust_service_authority(fake.ca_file());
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
    worker pushing;
    worker pulling;
    const std::int64_t push_every = std::max<std::int64_t>(1, c.push_interval.get() / qv::seconds(1));
    const std::int64_t pull_every = std::max<std::int64_t>(1, c.pull_interval.get() / qv::seconds(1));

    // The first hour (a tenth of a short run) fills caches and the buffer.
    const std::int64_t warm_up = std::min(warm_up_passes, passes / 10);
    std::tie(out.half_pass, out.end_pass) = growth_points(passes);
    double cpu_start = cpu_seconds();
    for (std::int64_t second = 1; second <= passes; ++second) {
      desk.step(second);
      scan.scan();
      if (second % push_every == 0) {
        pushing.run([&push] { push.shove(); });
        ++out.uploads;
      }
      if (second % pull_every == 0) {
        pulling.run([&pull] {
          pull.pull_messages();
          pull.update_browser_support_when_due();
        });
      }
      if (second == warm_up) {
        cpu_start = cpu_seconds();
        out.rss_after_warm_up_kb = status_kb("VmRSS");
      }
      if (second == out.half_pass) {
        out.rss_half_kb = status_kb("VmRSS");
        out.live_heap_half = bench_heap::live_bytes();
        out.in_use_half = mallinfo2().uordblks;
      }
      if (second == out.end_pass) {
        out.rss_end_kb = status_kb("VmRSS");
        out.live_heap_end = bench_heap::live_bytes();
        out.in_use_end = mallinfo2().uordblks;
      }
      if (second % 3'600 == 0) take_sample(out);
    }
    const double measured_minutes = static_cast<double>(passes - warm_up) / 60.0;
    out.cpu_per_minute = measured_minutes > 0 ? (cpu_seconds() - cpu_start) / measured_minutes : 0;
    take_sample(out);
    out.hwm_kb = status_kb("VmHWM");
    out.anon_kb = status_kb("RssAnon");
    out.file_kb = status_kb("RssFile");
    if (breakdown) print_breakdown();
    // Every file written was accepted (sent files are deleted), and what the
    // client logged at errors level on the way.
    pushing.run([&push] { push.shove(); });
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
  qv::use_one_malloc_arena();
  try {
    std::int64_t passes = 100'000;
    std::string json_file;
    bool breakdown = false;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg.rfind("--passes=", 0) == 0)
        passes = passes_argument(arg.substr(9));
      else if (arg.rfind("--json=", 0) == 0)
        json_file = arg.substr(7);
      else if (arg == "--breakdown")
        breakdown = true;
      else {
        std::cerr << "usage: quorvel_steady_state [--passes=N] [--json=FILE] [--breakdown]\n";
        return 2;
      }
    }
    qv_test::temporary_folder root("qv-steady-");
    figures f;
    {
      qv_bench::fake_process fake(root.path() + "/fake-service");
      std::signal(SIGPIPE, SIG_IGN);
      driver::set_root(root.path() + "/client");
      driver::reset_desktop();
      driver::set_time_zone("UTC0");
      const auto started = std::chrono::steady_clock::now();
      f = run(passes, fake, breakdown);
      const double real_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double growth = f.live_heap_half > 0 ? 100.0 * static_cast<double>(f.live_heap_end - f.live_heap_half) /
                                                       static_cast<double>(f.live_heap_half)
                                                 : 0;
      std::cout << "steady state: " << f.passes << " scan passes (" << f.passes / 3'600 << " h simulated) in "
                << real_seconds << " s, " << f.uploads << " push passes\n"
                << "  CPU per minute of tracked time: " << f.cpu_per_minute << " s\n"
                << "  largest samples: private (anonymous) " << f.private_max_kb << " kB, Pss " << f.pss_max_kb
                << " kB (shared pages " << f.shared_at_pss_max_kb << " kB in that sample), unshared "
                << f.unshared_max_kb << " kB; VmHWM " << f.hwm_kb << " kB\n"
                << "  live heap at pass " << f.half_pass << " " << f.live_heap_half << " B, at pass " << f.end_pass
                << " " << f.live_heap_end << " B (" << growth << " %); the allocator's in use " << f.in_use_half
                << " B and " << f.in_use_end << " B\n"
                << "  VmRSS after warm-up " << f.rss_after_warm_up_kb << " kB, at pass " << f.half_pass << " "
                << f.rss_half_kb << " kB, at pass " << f.end_pass << " " << f.rss_end_kb << " kB, largest sample "
                << f.rss_max_kb << " kB (RssAnon " << f.anon_kb << " kB, RssFile " << f.file_kb << " kB at the end)\n"
                << "  files not uploaded at the end: " << f.files_waiting << "; debug log lines: " << f.log_lines
                << "\n";
    }
    debug_log::shutdown();
    driver::reset_desktop();
    if (!json_file.empty()) {
      std::ofstream json(json_file);
      json << "{\"passes\":" << f.passes << ",\"cpu_seconds_per_minute\":" << f.cpu_per_minute
           << ",\"rss_after_warm_up_kb\":" << f.rss_after_warm_up_kb << ",\"half_pass\":" << f.half_pass
           << ",\"end_pass\":" << f.end_pass << ",\"rss_half_kb\":" << f.rss_half_kb
           << ",\"rss_end_kb\":" << f.rss_end_kb << ",\"live_heap_half_bytes\":" << f.live_heap_half
           << ",\"live_heap_end_bytes\":" << f.live_heap_end << ",\"in_use_half_bytes\":" << f.in_use_half
           << ",\"in_use_end_bytes\":" << f.in_use_end << ",\"rss_max_kb\":" << f.rss_max_kb
           << ",\"hwm_kb\":" << f.hwm_kb << ",\"anon_kb\":" << f.anon_kb << ",\"file_kb\":" << f.file_kb
           << ",\"private_max_kb\":" << f.private_max_kb << ",\"pss_max_kb\":" << f.pss_max_kb
           << ",\"unshared_max_kb\":" << f.unshared_max_kb << ",\"shared_at_pss_max_kb\":" << f.shared_at_pss_max_kb
           << ",\"files_waiting\":" << f.files_waiting << ",\"debug_log_lines\":" << f.log_lines << "}\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quorvel_steady_state: " << e.what() << "\n";
    return 1;
  }
}

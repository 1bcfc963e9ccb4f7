// quorvel_client_child: the whole client, start-up to shutdown, in a process
// of its own under the test's sandbox root and with the settings the test
// saved, so that two real clients meet over the named mutex and the block.
//
//   quorvel_client_child [--frozen-clock] <root> [<argument>...]
//     runs the client with the arguments after the program's path; with
//     --frozen-clock the wall clock stands still from the start, at
//     2026-03-02 09:00:00 UTC, until `wait` moves it. It prints
//     "running" when its message loop first waits for input, and at the end
//     one line "crash-reporter <call>" for each call of the crash reporter,
//     in order, "message-box <caption>" for each message box it showed, then
//     "exit <code>"; the exit code is the client's.
//
// Standard input drives the stand-in meanwhile, one line a command:
//   quit <code>       the system posts WM_QUIT with <code> to the client's window
//   menu <item>[|<item>...]   the user opens the tray menu and picks the item
//   answer <id>       the user's answer to the next message box
//   assistant         prints "assistant shown" or "assistant hidden": whether
//                     the client's assistant window is visible
//   show <pid> <image> <title>   a window of a new process comes to the
//                     front; prints "shown" once the scanner has taken it
//   wait <seconds>    the frozen clock moves on in steps of 10 s, each once
//                     the scanner has seen it; prints "waited"
//   end-session       Windows ends the session (log-off); prints "session
//                     ended" once every window has handled it
//   push              a push pass now; prints "pushed" once the activity
//                     buffer is empty and nothing waits in the activities folder
// SIGINT and SIGTERM end the session too (the stand-in's program entry).
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/run_client.h"
#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/time_point.h"
#include "core/utf.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/current_foreground.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/windows/windows_system_tray.h"

namespace {

namespace driver = platform::driver;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

HWND client_window() {
  for (const auto& icon : driver::tray_icons())
    if (icon.id == qv::windows_system_tray::tray_icon_id && icon.window_alive) return icon.window;
  return nullptr;
}

std::vector<std::string> split_path(const std::string& text) {
  std::vector<std::string> path;
  for (std::size_t from = 0;;) {
    const std::size_t bar = text.find('|', from);
    path.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return path;
    from = bar + 1;
  }
}

// Scanner passes come every few milliseconds; this bound only a failing
// client meets.
bool scanner_until(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

constexpr std::int64_t frozen_start_seconds = 1'772'442'000;  // 2026-03-02 09:00:00 UTC
std::int64_t frozen_seconds = frozen_start_seconds;

// The scanner's next pass at once (its interval, saved in whole seconds, is
// one second at least).
void scan_now() {
  if (const auto daemon = qv::windows_daemon::existing()) daemon->wake(daemon->scan_worker);
}

void show(const std::string& rest) {
  const std::size_t first = rest.find(' ');
  const std::size_t second = rest.find(' ', first + 1);
  const DWORD pid = static_cast<DWORD>(std::atol(rest.substr(0, first).c_str()));
  const std::string image = rest.substr(first + 1, second - first - 1);
  const std::string title = rest.substr(second + 1);
  driver::add_process({pid, image, "\\Program Files\\Apps\\" + image});
  driver::set_foreground_window(driver::add_window({.pid = pid, .title = title}));
  scan_now();
  say(scanner_until([&] { return qv::current_foreground::title() == title; }) ? "shown" : "not shown");
}

// Each step less than half the scanner's clock-jump limit (30 s): a pass
// that stamped its time before a step reads the clock at most one step on.
void wait(std::int64_t seconds) {
  constexpr std::int64_t step = 10;
  for (std::int64_t left = seconds; left > 0; left -= step) {
    frozen_seconds += left < step ? left : step;
    driver::freeze_clock(driver::file_time(std::chrono::seconds(frozen_seconds)));
    const qv::time_point moved = qv::seconds(frozen_seconds);
    scan_now();
    if (!scanner_until([&] { return config::instance().last_scan_at.get() >= moved; })) {
      say("not waited");
      return;
    }
  }
  say("waited");
}

void push() {
  const auto daemon = qv::windows_daemon::existing();
  if (!daemon) return say("not pushed");
  daemon->wake(daemon->push_worker);
  const auto nothing_waits = [&] {
    for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
      if (path.ends_with(".qvg") || path.ends_with(".qvc")) return false;
    return daemon->activities()->size() == 0;
  };
  say(scanner_until(nothing_waits) ? "pushed" : "not pushed");
}

void carry_out(const std::string& command) {
  const std::size_t blank = command.find(' ');
  const std::string verb = command.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : command.substr(blank + 1);
  if (verb == "quit") {
    PostMessageW(client_window(), WM_QUIT, static_cast<WPARAM>(std::atoi(rest.c_str())), 0);
  } else if (verb == "menu") {
    driver::choose_menu_item(driver::menu_choice{.path = split_path(rest)});
    if (!driver::click_tray_icon(client_window(), qv::windows_system_tray::tray_icon_id, driver::mouse_button::right))
      say("no tray icon");
  } else if (verb == "assistant") {
    const auto window = driver::program_window_of(client_window());
    say(window && window->visible ? "assistant shown" : "assistant hidden");
  } else if (verb == "answer") {
    driver::answer_message_box(std::atoi(rest.c_str()));
  } else if (verb == "show") {
    show(rest);
  } else if (verb == "wait") {
    wait(std::atoll(rest.c_str()));
  } else if (verb == "push") {
    push();
  } else if (verb == "end-session") {
    driver::end_session(ENDSESSION_LOGOFF);
    say("session ended");
  } else {
    say("unknown command: " + command);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool frozen_clock = argc > 1 && std::string(argv[1]) == "--frozen-clock";
  if (frozen_clock) ++first;
  if (argc < first + 1) {
    std::fprintf(stderr, "usage: quorvel_client_child [--frozen-clock] <root> [<argument>...]\n");
    return 2;
  }
  // Never outlive the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  driver::set_root(argv[first]);
  driver::set_time_zone("UTC0");
  if (frozen_clock) driver::freeze_clock(driver::file_time(std::chrono::seconds(frozen_seconds)));

  std::atomic<bool> looping{false};
  driver::before_call("MsgWaitForMultipleObjectsEx", [&looping] {
    if (!looping.exchange(true)) say("running");
  });
  // Detached: it may still wait for a line when the client has ended (in
  // read(), touching no object that the process's end destroys).
  std::thread([] {
    std::string buffered;
    char chunk[256];
    for (ssize_t n; (n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0;) {
      buffered.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = buffered.find('\n')) != std::string::npos; buffered.erase(0, end + 1))
        carry_out(buffered.substr(0, end));
    }
  }).detach();

  // The program's path first, as the system gives it.
  std::vector<const char*> arguments{"C:\\Program Files\\Quorvel\\quorvel.exe"};
  for (int i = first + 1; i < argc; ++i) arguments.push_back(argv[i]);
  const int code = qv::run_client(static_cast<int>(arguments.size()), arguments.data());

  for (const auto& call : driver::crash_reporter_calls()) say("crash-reporter " + call.call);
  for (const auto& box : driver::message_boxes()) say("message-box " + util::wide_to_utf8(box.caption));
  say("exit " + std::to_string(code));
  return code;
}

// quorvel_client_child: the whole client, start-up to shutdown, in a process
// of its own under the test's sandbox root and with the settings the test
// saved, so that two real clients meet over the named mutex and the block.
//
//   quorvel_client_child <root> [<argument>...]
//     runs the client with the arguments after the program's path. It prints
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
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/run_client.h"
#include "core/utf.h"
#include "platform/driver.h"
#include "platform/windows.h"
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
  } else {
    say("unknown command: " + command);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvel_client_child <root> [<argument>...]\n");
    return 2;
  }
  // Never outlive the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  driver::set_root(argv[1]);
  driver::set_time_zone("UTC0");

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
  for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
  const int code = qv::run_client(static_cast<int>(arguments.size()), arguments.data());

  for (const auto& call : driver::crash_reporter_calls()) say("crash-reporter " + call.call);
  for (const auto& box : driver::message_boxes()) say("message-box " + util::wide_to_utf8(box.caption));
  say("exit " + std::to_string(code));
  return code;
}

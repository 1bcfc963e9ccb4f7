// quorvel_link_child: one side of the single-instance link hand-off in a
// process of its own, so that two real processes meet over the named mutex
// and the shared block under the test's sandbox root.
//
//   quorvel_link_child <root> hand-over <argument>...
//     runs the command line's links as a second start of the client does:
//     exit 0 when the first link went to the running instance, 3 when this
//     process became the instance (it prints "event <type>" for each event
//     its links queued).
//   quorvel_link_child <root> instance <links>
//     takes the mutex and creates the block, prints "ready", then takes
//     links from the block as the message loop does, printing "event <type>"
//     for each event a link queued, until it has taken <links> links (or
//     60 s passed); exit 0, or 1 when the mutex or the block was not its own.
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line_links.h"
#include "app/single_instance.h"
#include "core/windows/uri_shared_memory.h"
#include "harness/recording_ui.h"
#include "platform/driver.h"
#include "ui/quorvel_links.h"

namespace {

void print_events(qv_test::recording_ui& shell) {
  for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
    std::printf("event %d\n", e.type);
  std::fflush(stdout);
}

int hand_over(qv_test::recording_ui& shell, std::vector<const char*> arguments) {
  if (handle_command_line_uris(static_cast<int>(arguments.size()), arguments.data())) return 0;
  print_events(shell);
  return 3;
}

int run_instance(qv_test::recording_ui& shell, int links) {
  if (!qv::claim_single_instance() || !create_uri_shared_memory()) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int taken = 0; taken < links && std::chrono::steady_clock::now() < deadline;) {
    const std::string link = read_uri_shared_memory();
    if (link.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    qv::carry_out_link(link);
    print_events(shell);
    ++taken;
  }
  close_uri_shared_memory();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvel_link_child <root> hand-over <argument>... | instance <links>\n");
    return 2;
  }
  // Never outlive the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  platform::driver::set_root(argv[1]);
  platform::driver::set_time_zone("UTC0");
  qv_test::recording_ui& shell = qv_test::recording_ui::install();
  const std::string mode = argv[2];
  if (mode == "instance" && argc == 4) return run_instance(shell, std::atoi(argv[3]));
  if (mode == "hand-over") {
    // The program's path first, as the system gives it.
    std::vector<const char*> arguments{"quorvel.exe"};
    for (int i = 3; i < argc; ++i) arguments.push_back(argv[i]);
    return hand_over(shell, arguments);
  }
  return 2;
}

// The program's start as the system gives it, for a client program run by
// hand on this machine (linked into `quorvel`, and into the tests' whole
// client child). Where Windows ends a program at log-off or shut-down with
// WM_QUERYENDSESSION and WM_ENDSESSION, here Ctrl-C (SIGINT) and SIGTERM
// end the session for it, so the program's own session-end path runs and
// it can end by itself. A second signal ends the process at once, as does
// the first when the program has no window to hear it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/driver.h"
#include "platform/messages.h"

namespace {

// The handler only writes the signal's number; a thread of its own does the
// rest. Handlers (unlike a blocked mask) do not pass to programs it starts.
int signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

int next_signal() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(signal_pipe[0], &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

class session_end_on_signals {
 public:
  session_end_on_signals() {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
    std::thread([] {
      const int first = next_signal();
      if (first == 0) return;
      if (platform::driver::end_session(ENDSESSION_LOGOFF).windows == 0) std::_Exit(128 + first);
      const int second = next_signal();
      if (second != 0) std::_Exit(128 + second);
    }).detach();
    struct sigaction action {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
};

const session_end_on_signals installed;

}  // namespace

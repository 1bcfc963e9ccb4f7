// The program's start as the system gives it, for a client program run by
// hand on this machine (linked into `quorvel`, and into the tests' whole
// client child). Where Windows ends a program at log-off or shut-down with
// WM_QUERYENDSESSION and WM_ENDSESSION, here Ctrl-C (SIGINT) and SIGTERM
// end the session for it, so the program's own session-end path runs and
// it can end by itself. A second signal ends the process at once, as does
// the first when the program has no window to hear it.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "platform/driver.h"

namespace {

class session_end_on_signals {
 public:
  session_end_on_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Before main, so every thread the program makes inherits the mask and
    // only the waiter below takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) return;
      if (platform::driver::end_session().windows == 0) std::_Exit(128 + signal);
      if (sigwait(&signals, &signal) != 0) return;
      std::_Exit(128 + signal);
    }).detach();
  }
};

const session_end_on_signals installed;

}  // namespace

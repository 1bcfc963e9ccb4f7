// The fake service as a program of its own, for running the client here:
//   fake_service <port> <folder> [<probe port>]
// Port 0 picks a free one. Prints where it listens and the CA file to trust,
// then one line per request (never its headers or body), until interrupted.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "fake_service/fake_service.h"

namespace {

int port_argument(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) {
    std::cerr << "fake_service: not a port: " << text << "\n";
    std::exit(2);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: fake_service <port> <folder> [<probe port>]\n";
    return 2;
  }
  // Block the stop signals before any thread starts, so that only the wait
  // below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    qv_fake::service fake(argv[2], port_argument(argv[1]), argc == 4 ? port_argument(argv[3]) : 0);
    std::cout << "fake service listening on https://" << fake.host() << "/ (url; api_url: https://" << fake.api_host()
              << "/)\n"
              << "connectivity probe: " << fake.probe_url() << "\n"
              << "CA file: " << fake.ca_file() << "\n"
              << std::flush;
    std::size_t shown = 0;
    const auto show_new_requests = [&] {
      const auto seen = fake.requests();
      for (; shown < seen.size(); ++shown) {
        const auto& r = seen[shown];
        std::cout << (r.op ? qv_fake::name_of(*r.op) : "unknown") << " " << r.method << " " << r.path << "\n";
        for (const auto& v : r.violations) std::cout << "  shape violation: " << v << "\n";
      }
      std::cout << std::flush;
    };
    const timespec tick{0, 200'000'000};
    while (sigtimedwait(&stop_signals, nullptr, &tick) < 0) show_new_requests();
    fake.stop();
    show_new_requests();
    std::cout << "fake service stopped\n";
  } catch (const std::exception& e) {
    std::cerr << "fake_service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

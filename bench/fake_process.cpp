// The fake service in a process of its own, for the whole-process benchmarks.
#include "fake_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "harness/temporary_folder.h"

namespace qv_bench {

fake_process::fake_process(const std::string& folder) {
  const std::string output = folder + ".out";
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error("cannot create " + output);
  pid_ = fork();
  if (pid_ < 0) {
    close(out);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    dup2(out, STDOUT_FILENO);
    execl(QV_FAKE_SERVICE, "fake_service", "0", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out);
  try {
    read_where(output);
  } catch (...) {
    stop();
    throw;
  }
}

void fake_process::read_where(const std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream lines(qv_test::whole_file(output));
    std::string listening, probe, ca;
    if (std::getline(lines, listening) && std::getline(lines, probe) && std::getline(lines, ca)) {
      const std::string scheme = "https://";
      const auto from = listening.find(scheme);
      const auto to = from == std::string::npos ? from : listening.find('/', from + scheme.size());
      if (to == std::string::npos || probe.rfind("connectivity probe: ", 0) != 0 || ca.rfind("CA file: ", 0) != 0)
        throw std::runtime_error("the fake service said something unexpected: " + listening);
      host_ = listening.substr(from + scheme.size(), to - from - scheme.size());
      probe_url_ = probe.substr(20);
      ca_file_ = ca.substr(9);
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the fake service did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the fake service did not say where it listens");
}

void fake_process::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace qv_bench

// A program of the tests run as a process of its own, its standard output
// read line by line and its standard input written by the test; killed (if
// still running) and reaped at the end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qv_test {

class child_process {
 public:
  explicit child_process(const std::vector<std::string>& arguments) {
    int pipe_ends[2];
    int input_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(input_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input_ends[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    ::close(input_ends[0]);
    out_ = pipe_ends[0];
    in_ = input_ends[1];
    if (failed != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + arguments[0]);
    }
  }
  ~child_process() {
    if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
    exit_code();
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0) ::close(in_);
  }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // The next line the child printed, without its line feed; nothing once
  // its output ended (or after 60 s, a bound only a failing test meets).
  std::optional<std::string> line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (const auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string text = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return text;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Every line up to the end of its output.
  std::vector<std::string> rest() {
    std::vector<std::string> lines;
    while (auto next = line()) lines.push_back(*next);
    return lines;
  }
  // Until the child printed `text` as a line; false when its output ended first.
  bool printed(const std::string& text) {
    while (auto next = line())
      if (*next == text) return true;
    return false;
  }
  // Writes `text` and a line feed to the child's standard input (a child
  // that has ended reads nothing; the write then fails quietly).
  void send(const std::string& text) {
    const std::string whole = text + "\n";
    for (std::size_t done = 0; done < whole.size();) {
      const ssize_t n = ::write(in_, whole.data() + done, whole.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void kill() { signal(SIGKILL); }
  void signal(int number) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, number);
  }
  // Waits for the end; the status as waitpid gives it.
  int wait_status() {
    if (pid_ > 0 && !reaped_) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
    return status_;
  }
  // Waits for the end; its exit code, or -1 when a signal ended it.
  int exit_code() {
    wait_status();
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string buffered_;
};

}  // namespace qv_test

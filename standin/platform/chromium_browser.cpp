#include "platform/detail/chromium_browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace platform::detail {
namespace {

// A pipe whose two ends sit above the descriptors the child is given
// (0 to 4), so that dup2 onto 3 and 4 never meets itself and keeps the
// close-on-exec flag.
bool high_pipe(int ends[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  ends[0] = fcntl(raw[0], F_DUPFD_CLOEXEC, 10);
  ends[1] = fcntl(raw[1], F_DUPFD_CLOEXEC, 10);
  close(raw[0]);
  close(raw[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  if (ends[0] >= 0) close(ends[0]);
  if (ends[1] >= 0) close(ends[1]);
  return false;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<chromium_browser> chromium_browser::launch(const std::filesystem::path& binary,
                                                           const std::filesystem::path& user_data,
                                                           event_function on_event) {
  // A browser that dies leaves a broken pipe; a write to it must fail, not
  // end the program.
  signal(SIGPIPE, SIG_IGN);
  std::error_code ec;
  std::filesystem::create_directories(user_data, ec);
  std::vector<std::string> args{binary.string(),
                                "--headless",
                                "--remote-debugging-pipe",
                                "--disable-gpu",
                                "--disable-quic",
                                "--no-first-run",
                                "--no-default-browser-check",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + user_data.string()};
  // The browser's own sandbox refuses to start as root; nowhere else is it
  // turned off.
  if (geteuid() == 0) args.emplace_back("--no-sandbox");
  args.emplace_back("about:blank");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int commands[2];  // we write [1], the browser reads fd 3
  int answers[2];   // the browser writes fd 4, we read [0]
  if (!high_pipe(commands)) return nullptr;
  if (!high_pipe(answers)) {
    close(commands[0]);
    close(commands[1]);
    return nullptr;
  }
  const std::string log = (user_data / "browser.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
  posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
  // A group of its own, so that ending it ends its helper processes too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(commands[0]);
  close(answers[1]);
  if (failed != 0) {
    close(commands[1]);
    close(answers[0]);
    return nullptr;
  }
  std::unique_ptr<chromium_browser> browser(new chromium_browser(pid, commands[1], answers[0], std::move(on_event)));
  if (!browser->call("Browser.getVersion", nlohmann::json::object(), {}, std::chrono::seconds(30))) return nullptr;
  return browser;
}

chromium_browser::chromium_browser(pid_t pid, int to_browser, int from_browser, event_function on_event)
    : pid_(pid), to_browser_(to_browser), from_browser_(from_browser), on_event_(std::move(on_event)) {
  reader_ = std::thread([this] { read_messages(); });
}

chromium_browser::~chromium_browser() {
  end_process();
  if (reader_.joinable()) reader_.join();
  close(from_browser_);
}

void chromium_browser::end_process() {
  {
    std::lock_guard lock(mutex_);
    if (to_browser_ >= 0) {
      close(to_browser_);
      to_browser_ = -1;
    }
  }
  // Nothing of the browser is worth a graceful shutdown: its profile is a
  // throw-away folder. The whole group goes, then the browser is reaped.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool chromium_browser::alive() {
  std::lock_guard lock(mutex_);
  return !gone_;
}

std::int64_t chromium_browser::write_command(const std::string& method, nlohmann::json params,
                                             const std::string& session, bool awaited, reply_function replied) {
  std::lock_guard lock(mutex_);
  if (gone_ || to_browser_ < 0) return -1;
  const std::int64_t id = ++next_id_;
  nlohmann::json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  if (awaited) replies_[id] = std::nullopt;
  if (replied) later_[id] = std::move(replied);
  if (!write_all(to_browser_, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\0')) {
    replies_.erase(id);
    later_.erase(id);
    return -1;
  }
  return id;
}

std::optional<nlohmann::json> chromium_browser::call(const std::string& method, nlohmann::json params,
                                                     const std::string& session, std::chrono::milliseconds limit) {
  const std::int64_t id = write_command(method, std::move(params), session, true);
  if (id < 0) return std::nullopt;
  std::unique_lock lock(mutex_);
  replied_.wait_for(lock, limit, [&] { return gone_ || replies_[id].has_value(); });
  auto reply = std::move(replies_[id]);
  replies_.erase(id);
  if (!reply || !reply->contains("result")) return std::nullopt;
  return std::move((*reply)["result"]);
}

void chromium_browser::send(const std::string& method, nlohmann::json params, const std::string& session) {
  write_command(method, std::move(params), session, false);
}

bool chromium_browser::call_later(const std::string& method, nlohmann::json params, const std::string& session,
                                  reply_function replied) {
  return write_command(method, std::move(params), session, false, std::move(replied)) >= 0;
}

void chromium_browser::read_messages() {
  std::string pending;
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(from_browser_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\0')) != std::string::npos) {
      auto message =
          nlohmann::json::parse(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
      pending.erase(0, end + 1);
      if (!message.is_object()) continue;
      if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        reply_function later;
        {
          std::lock_guard lock(mutex_);
          if (auto waiting = replies_.find(id->get<std::int64_t>()); waiting != replies_.end()) {
            waiting->second = std::move(message);
            replied_.notify_all();
          } else if (auto f = later_.find(id->get<std::int64_t>()); f != later_.end()) {
            later = std::move(f->second);
            later_.erase(f);
          }
        }
        if (later) {
          auto result = message.find("result");
          later(result != message.end() ? std::optional<nlohmann::json>(std::move(*result)) : std::nullopt);
        }
      } else if (message.contains("method") && on_event_) {
        on_event_(message);
      }
    }
  }
  std::map<std::int64_t, reply_function> unanswered;
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    replied_.notify_all();
    unanswered.swap(later_);
  }
  for (auto& [id, replied] : unanswered) replied(std::nullopt);
}

}  // namespace platform::detail

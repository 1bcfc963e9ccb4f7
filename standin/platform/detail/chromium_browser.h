// One headless Chromium process spoken to over the DevTools protocol on a
// pipe: commands go out on its fd 3, replies and events come back on its
// fd 4, each message NUL-terminated JSON. A reader thread matches replies to
// waiting calls by id, runs the function of an unawaited call with its
// reply, and hands every event to the owner's function (both on the reader
// thread, which must not block). The destructor ends the process and
// its children and waits for them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace platform::detail {

class chromium_browser {
 public:
  using event_function = std::function<void(const nlohmann::json&)>;

  // Null when the process could not be started or did not answer.
  static std::unique_ptr<chromium_browser> launch(const std::filesystem::path& binary,
                                                  const std::filesystem::path& user_data, event_function on_event);
  ~chromium_browser();
  chromium_browser(const chromium_browser&) = delete;
  chromium_browser& operator=(const chromium_browser&) = delete;

  // The reply's "result"; nullopt on an error reply, a time-out or a browser
  // that has gone.
  std::optional<nlohmann::json> call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                                     const std::string& session = {},
                                     std::chrono::milliseconds limit = std::chrono::seconds(15));
  // Without waiting: `replied` gets the reply's "result" (nullopt as for
  // call, also when the browser goes first) on the reader thread. False,
  // and `replied` never runs, when the command could not be written.
  using reply_function = std::function<void(std::optional<nlohmann::json>)>;
  bool call_later(const std::string& method, nlohmann::json params, const std::string& session, reply_function replied);
  // Without caring for the reply.
  void send(const std::string& method, nlohmann::json params = nlohmann::json::object(),
            const std::string& session = {});
  bool alive();
  pid_t process() const { return pid_; }

 private:
  chromium_browser(pid_t pid, int to_browser, int from_browser, event_function on_event);
  std::int64_t write_command(const std::string& method, nlohmann::json params, const std::string& session, bool awaited,
                             reply_function replied = {});
  void read_messages();
  void end_process();

  pid_t pid_;
  int to_browser_;
  int from_browser_;
  event_function on_event_;
  std::mutex mutex_;
  std::condition_variable replied_;
  std::int64_t next_id_ = 0;
  std::map<std::int64_t, std::optional<nlohmann::json>> replies_;  // awaited ids; a value once answered
  std::map<std::int64_t, reply_function> later_;                   // unawaited ids with a function
  bool gone_ = false;
  std::thread reader_;
};

}  // namespace platform::detail

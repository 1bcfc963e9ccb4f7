// websocketpp's server endpoint (asio transport, no TLS, no extensions, the
// library's own time-outs) behind a header that does not include the
// library, so the rest of the client stays C++20.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

namespace qv::detail {

// The library's connection handle: a weak reference to the connection.
using connection_handle = std::weak_ptr<void>;

// What validation sees of a websocket upgrade request.
struct upgrade_request {
  std::string resource;  // "/path?query"
  std::string origin;    // the Origin header; empty when there is none
  std::string user_agent;
};

// A call the event loop makes once, after a delay; cancelled when destroyed
// first. Made and destroyed on the loop's thread only.
class scheduled_call {
 public:
  explicit scheduled_call(std::shared_ptr<void> timer) : timer_(std::move(timer)) {}
  ~scheduled_call();
  scheduled_call(const scheduled_call&) = delete;
  scheduled_call& operator=(const scheduled_call&) = delete;

 private:
  std::shared_ptr<void> timer_;
};

struct endpoint_handlers {
  // true accepts the upgrade; false makes the library refuse it (and then
  // report the connection to `fail`).
  std::function<bool(const connection_handle&, const upgrade_request&)> validate;
  // `accept_stopped`: the accept that was waiting when listening stopped;
  // no peer was involved.
  std::function<void(const connection_handle&, const std::string& failure, bool accept_stopped)> fail;
  std::function<void(const connection_handle&)> close;
  std::function<void(const connection_handle&, const std::string& payload)> message;
};

class websocket_endpoint {
 public:
  websocket_endpoint();
  ~websocket_endpoint();
  websocket_endpoint(const websocket_endpoint&) = delete;
  websocket_endpoint& operator=(const websocket_endpoint&) = delete;

  // The one-time set-up: asio transport, both library logs into `log`, the
  // largest message accepted (a longer one closes its connection with
  // 1009), how long a peer has to answer a close before its connection is
  // dropped, exclusive use of the listening address, the handlers. Throws
  // what the library throws.
  void init(std::ostream& log, std::size_t max_message_size, std::chrono::milliseconds close_answer_limit,
            endpoint_handlers handlers);
  // Lets the event loop run again after it ended.
  void reset();
  // Listens on 127.0.0.1 at `port` (IPv4 loopback only).
  std::error_code listen(std::uint16_t port);
  std::error_code start_accept();
  // Only while the event loop does not run (before the network thread).
  std::error_code stop_listening();
  // From another thread while the loop runs: the acceptor is the loop's, so
  // the loop closes it; waits for the result.
  std::error_code stop_listening_on_loop();
  // Runs the event loop until it has no more work (blocks).
  void run_loop();
  // Ends the event loop at once, without closing anything; for teardown.
  void stop_loop();

  // A connection still in its opening handshake cannot be closed yet:
  // std::errc::operation_in_progress.
  std::error_code close(const connection_handle& connection, std::uint16_t code, const std::string& reason);
  // Ends the connection at once, without a closing handshake: its peer
  // holds nothing up. On the loop's thread; the fail or close handler runs
  // before this returns.
  void drop(const connection_handle& connection);
  // On the loop's thread: `call` runs on it after `delay` unless the result
  // is destroyed before.
  std::unique_ptr<scheduled_call> call_after(std::chrono::milliseconds delay, std::function<void()> call);

  // Queues a text message on the connection; safe from any thread.
  std::error_code send(const connection_handle& connection, const std::string& text);

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace qv::detail

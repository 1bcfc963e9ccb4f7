// A real websocket client (websocketpp's client role) for the server's
// tests and benchmark, and a holder that keeps a loopback port busy as another program
// would. This header does not include websocketpp, which only compiles as
// C++17.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv_test {

struct close_status {
  int code = 0;
  std::string reason;
};

// Every wait below is a bound for a failing test, never a timing: each
// returns as soon as its event has come, and a loaded machine may take long.
inline constexpr std::chrono::milliseconds event_bound = std::chrono::seconds(60);

class websocket_client {
 public:
  // Opens ws://127.0.0.1:<port><resource>, sending `origin` as the Origin
  // header (none when empty) and `user_agent` as the User-Agent (the
  // library's own when empty), and waits until the handshake has ended.
  websocket_client(std::uint16_t port, const std::string& resource, const std::string& origin,
                   const std::string& user_agent = {});
  ~websocket_client();
  websocket_client(const websocket_client&) = delete;
  websocket_client& operator=(const websocket_client&) = delete;

  bool is_open() const;
  // The HTTP status the server answered the upgrade with (101 when opened).
  int response_status() const;

  bool send(const std::string& text);
  // The bytes of the frame that carries `text` as this client sends it
  // (masked, made by the library), for a sender that writes many at once.
  std::string frame(const std::string& text) const;
  // Writes whole frames (from frame()) straight to the connection's socket,
  // all of them in as few writes as the socket takes; false on an error.
  bool send_frames(const std::string& frames);
  // The next message received within `wait`.
  std::optional<std::string> receive(std::chrono::milliseconds wait = event_bound);
  // How the server closed the connection, once it has within `wait`.
  std::optional<close_status> wait_closed(std::chrono::milliseconds wait = event_bound);
  // Closes from this side (1000) and waits for the close to finish.
  void close();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// Listens on 127.0.0.1:<port> while it lives; held() is false when the
// port was in use already.
class port_holder {
 public:
  explicit port_holder(std::uint16_t port);
  ~port_holder();
  port_holder(const port_holder&) = delete;
  port_holder& operator=(const port_holder&) = delete;
  bool held() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace qv_test

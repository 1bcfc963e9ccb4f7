// One listening socket of the fake: an HTTP server that runs TLS itself (or
// none, for the plain-HTTP listener), so that it sees the request's bytes as
// they arrived (header order is lost in the parsed request) and can misbehave
// at the connection level: stay silent, reset, or present another certificate.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qv_fake {

enum class connection_mode {
  normal,
  silent,  // accept the connection, then never read or write
  reset,   // accept the connection, then reset it when the client's first bytes arrive
};

// The connection whose request a handler is serving (handlers run on the
// thread that reads the connection).
struct connection {
  int fd = -1;
  SSL* ssl = nullptr;
  // The bytes handed to the HTTP parser since the current request began.
  std::string raw;
  // Set by a handler: send nothing more and reset the connection.
  bool reset = false;
  // Set by a handler: send nothing more and close the connection.
  bool mute = false;
  // Set by a handler: close the connection after this request.
  bool close_after = false;
  // Requests served on it before the current one: more than none means the
  // client kept it open for this request.
  std::size_t served = 0;

  // Whether the peer has closed its side (or the socket failed).
  bool peer_closed() const;
};

class listener : public httplib::Server {
 public:
  listener() = default;
  ~listener() override = default;

  // The TLS context for new connections; null serves plain HTTP. Kept alive by
  // the caller for as long as the listener runs.
  void set_context(SSL_CTX* ctx) { context_.store(ctx); }
  void set_mode(connection_mode mode) { mode_.store(mode); }

  // Whether stop() has been called (or the listener never started).
  bool stopping() const { return svr_sock_ == INVALID_SOCKET; }
  // TLS handshakes that failed (a client that refused the certificate).
  int handshake_failures() const { return handshake_failures_.load(); }
  // Connections accepted so far, and those whose TLS handshake resumed a
  // session of an earlier one.
  int connections() const { return connections_.load(); }
  int resumed_handshakes() const { return resumed_.load(); }
  // Closes every connection kept open after a request, as a service whose
  // keep-alive time-out ended: those waiting for their next request at once
  // (the peer sees the close before this returns), one serving a request
  // after its answer. A request that arrives on one meanwhile is not served.
  void drop_kept_connections();

  // The connection the calling handler serves; null outside a handler.
  static connection* current();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool handshake(connection& c);

  std::atomic<SSL_CTX*> context_{nullptr};
  std::atomic<connection_mode> mode_{connection_mode::normal};
  std::atomic<int> handshake_failures_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> resumed_{0};
  // Counts drop_kept_connections(); a kept connection made before the last
  // drop is closed. Changed only under kept_mutex_.
  std::atomic<unsigned> drops_{0};
  std::mutex kept_mutex_;
  std::vector<int> kept_;  // sockets waiting for their next request
};

}  // namespace qv_fake

#include "fake_service/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace qv_fake {
namespace {

thread_local connection* current_connection = nullptr;

// Waits are cut into slices so that a stopping listener is noticed soon.
constexpr int slice_ms = 20;

using steady = std::chrono::steady_clock;

steady::time_point deadline_after(time_t sec, time_t usec) {
  return steady::now() + std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

// Waits until the socket is ready for `events`; false when the deadline
// passes or the listener stops first.
bool wait_for(const listener& owner, int fd, short events, steady::time_point deadline) {
  while (!owner.stopping()) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, slice_ms);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (steady::now() >= deadline) return false;
  }
  return false;
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

void reset_and_close(int fd) {
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

// The HTTP parser's view of a connection: TLS or plain, non-blocking
// underneath, every byte read kept in the connection's `raw`.
class tapped_stream final : public httplib::Stream {
 public:
  tapped_stream(const listener& owner, connection& c, time_t read_sec, time_t read_usec, time_t write_sec,
                time_t write_usec)
      : owner_(owner),
        c_(c),
        read_sec_(read_sec),
        read_usec_(read_usec),
        write_sec_(write_sec),
        write_usec_(write_usec) {}

  bool is_readable() const override {
    if (c_.ssl != nullptr && SSL_pending(c_.ssl) > 0) return true;
    return wait_for(owner_, c_.fd, POLLIN, deadline_after(read_sec_, read_usec_));
  }

  bool is_writable() const override {
    return !c_.reset && !c_.mute && wait_for(owner_, c_.fd, POLLOUT, deadline_after(write_sec_, write_usec_));
  }

  ssize_t read(char* ptr, size_t size) override {
    const auto deadline = deadline_after(read_sec_, read_usec_);
    const int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
    for (;;) {
      short wanted = POLLIN;
      if (c_.ssl != nullptr) {
        const int n = SSL_read(c_.ssl, ptr, chunk);
        if (n > 0) return tap(ptr, n);
        const int error = SSL_get_error(c_.ssl, n);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error == SSL_ERROR_WANT_WRITE) {
          wanted = POLLOUT;
        } else if (error != SSL_ERROR_WANT_READ) {
          return -1;
        }
      } else {
        const ssize_t n = ::recv(c_.fd, ptr, static_cast<size_t>(chunk), 0);
        if (n > 0) return tap(ptr, n);
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      }
      if (!wait_for(owner_, c_.fd, wanted, deadline)) return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (c_.reset || c_.mute) return -1;
    const auto deadline = deadline_after(write_sec_, write_usec_);
    const int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
    for (;;) {
      short wanted = POLLOUT;
      if (c_.ssl != nullptr) {
        const int n = SSL_write(c_.ssl, ptr, chunk);
        if (n > 0) return n;
        const int error = SSL_get_error(c_.ssl, n);
        if (error == SSL_ERROR_WANT_READ) {
          wanted = POLLIN;
        } else if (error != SSL_ERROR_WANT_WRITE) {
          return -1;
        }
      } else {
        const ssize_t n = ::send(c_.fd, ptr, static_cast<size_t>(chunk), MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      }
      if (!wait_for(owner_, c_.fd, wanted, deadline)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(c_.fd, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(c_.fd, false, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  ssize_t tap(const char* ptr, ssize_t n) {
    c_.raw.append(ptr, static_cast<size_t>(n));
    return n;
  }

  const listener& owner_;
  connection& c_;
  time_t read_sec_, read_usec_, write_sec_, write_usec_;
};

}  // namespace

bool connection::peer_closed() const {
  pollfd p{fd, static_cast<short>(POLLRDHUP), 0};
  const int ready = ::poll(&p, 1, 0);
  return ready < 0 || (ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0);
}

connection* listener::current() { return current_connection; }

void listener::drop_kept_connections() {
  std::lock_guard lock(kept_mutex_);
  ++drops_;
  // The owner closes the socket, after taking it off this list.
  for (int fd : kept_) ::shutdown(fd, SHUT_RDWR);
}

bool listener::handshake(connection& c) {
  SSL_CTX* ctx = context_.load();
  if (ctx == nullptr) return true;
  c.ssl = SSL_new(ctx);
  if (c.ssl == nullptr || SSL_set_fd(c.ssl, c.fd) != 1) return false;
  const auto deadline = deadline_after(read_timeout_sec_, read_timeout_usec_);
  for (;;) {
    const int done = SSL_accept(c.ssl);
    if (done == 1) {
      if (SSL_session_reused(c.ssl) == 1) ++resumed_;
      return true;
    }
    const int error = SSL_get_error(c.ssl, done);
    short wanted = 0;
    if (error == SSL_ERROR_WANT_READ) wanted = POLLIN;
    if (error == SSL_ERROR_WANT_WRITE) wanted = POLLOUT;
    if (wanted == 0 || !wait_for(*this, c.fd, wanted, deadline)) return false;
  }
}

bool listener::process_and_close_socket(socket_t sock) {
  ++connections_;
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL, 0) | O_NONBLOCK);
  // Headers and body go out in separate writes; do not hold the second back.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const connection_mode mode = mode_.load();
  if (mode == connection_mode::reset) {
    // After the client's first bytes, as a firewall cutting the handshake.
    wait_for(*this, sock, POLLIN, deadline_after(read_timeout_sec_, read_timeout_usec_));
    reset_and_close(sock);
    return true;
  }
  connection c;
  c.fd = sock;
  if (mode == connection_mode::silent) {
    while (!stopping() && !c.peer_closed()) ::poll(nullptr, 0, slice_ms);
    ::close(sock);
    return true;
  }
  if (!handshake(c)) {
    ++handshake_failures_;
    SSL_free(c.ssl);
    ::close(sock);
    return false;
  }

  current_connection = &c;
  tapped_stream stream(*this, c, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
  bool served = false;
  unsigned drops = drops_.load();
  for (size_t left = keep_alive_max_count_; left > 0 && !stopping(); --left) {
    const bool pending = c.ssl != nullptr && SSL_pending(c.ssl) > 0;
    if (!pending) {
      const bool kept = c.served > 0;
      if (kept) {
        std::lock_guard lock(kept_mutex_);
        if (drops_.load() != drops) break;
        kept_.push_back(sock);
      }
      const bool arrived = wait_for(*this, sock, POLLIN, deadline_after(keep_alive_timeout_sec_, 0));
      if (kept) {
        std::lock_guard lock(kept_mutex_);
        kept_.erase(std::find(kept_.begin(), kept_.end(), sock));
      }
      if (!arrived) break;
    }
    // Dropped while it was kept: the client sends the request again elsewhere.
    const unsigned now = drops_.load();
    if (c.served > 0 && now != drops) break;
    drops = now;
    c.raw.clear();
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    ++c.served;
    if (!served || closed || c.reset || c.mute || c.close_after) break;
  }
  current_connection = nullptr;

  if (c.reset) {
    SSL_free(c.ssl);
    reset_and_close(sock);
    return served;
  }
  // Unread bytes at close would reset the connection under a reply that is
  // still on its way (a body nobody read, the peer's close_notify).
  char sink[4096];
  for (int i = 0; i < 64; ++i) {
    const long n = c.ssl != nullptr ? SSL_read(c.ssl, sink, sizeof sink) : ::recv(sock, sink, sizeof sink, 0);
    if (n <= 0) break;
  }
  if (c.ssl != nullptr) {
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace qv_fake

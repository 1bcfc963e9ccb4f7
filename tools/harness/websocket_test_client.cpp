#include "harness/websocket_test_client.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tracking/detail/websocketpp.h"

namespace qv_test {

namespace {
using client = websocketpp::client<websocketpp::config::asio_client>;
}

struct websocket_client::impl {
  client endpoint;
  client::connection_ptr connection;
  std::thread loop;

  std::mutex mutex;
  std::condition_variable changed;
  bool handshake_done = false;
  bool open = false;
  bool closed = false;
  int status = 0;
  close_status close_info;
  std::deque<std::string> messages;

  void finish_handshake(bool opened) {
    std::lock_guard lock(mutex);
    handshake_done = true;
    open = opened;
    status = static_cast<int>(connection->get_response_code());
    changed.notify_all();
  }
};

websocket_client::websocket_client(std::uint16_t port, const std::string& resource, const std::string& origin,
                                   const std::string& user_agent)
    : impl_(std::make_unique<impl>()) {
  impl& s = *impl_;
  // The test's own traffic (its hellos carry keys) stays out of every log.
  s.endpoint.clear_access_channels(websocketpp::log::alevel::all);
  s.endpoint.clear_error_channels(websocketpp::log::elevel::all);
  s.endpoint.init_asio();
  // As browsers do for websockets: every message goes out at once.
  s.endpoint.set_tcp_pre_init_handler([&s](websocketpp::connection_hdl hdl) {
    std::error_code ec;
    const client::connection_ptr connection = s.endpoint.get_con_from_hdl(hdl, ec);
    if (!ec) connection->get_socket().set_option(asio::ip::tcp::no_delay(true), ec);
  });
  s.endpoint.set_open_handler([&s](websocketpp::connection_hdl) { s.finish_handshake(true); });
  s.endpoint.set_fail_handler([&s](websocketpp::connection_hdl) {
    s.finish_handshake(false);
    std::lock_guard lock(s.mutex);
    s.closed = true;
    s.changed.notify_all();
  });
  s.endpoint.set_message_handler([&s](websocketpp::connection_hdl, client::message_ptr message) {
    std::lock_guard lock(s.mutex);
    s.messages.push_back(message->get_payload());
    s.changed.notify_all();
  });
  s.endpoint.set_close_handler([&s](websocketpp::connection_hdl) {
    std::lock_guard lock(s.mutex);
    s.closed = true;
    s.open = false;
    s.close_info =
        close_status{static_cast<int>(s.connection->get_remote_close_code()), s.connection->get_remote_close_reason()};
    s.changed.notify_all();
  });

  std::error_code ec;
  s.connection = s.endpoint.get_connection("ws://127.0.0.1:" + std::to_string(port) + resource, ec);
  if (ec) {
    s.handshake_done = true;
    s.closed = true;
    return;
  }
  if (!origin.empty()) s.connection->replace_header("Origin", origin);
  if (!user_agent.empty()) s.connection->replace_header("User-Agent", user_agent);
  s.endpoint.connect(s.connection);
  s.loop = std::thread([&s] { s.endpoint.run(); });

  std::unique_lock lock(s.mutex);
  s.changed.wait_for(lock, event_bound, [&s] { return s.handshake_done; });
}

websocket_client::~websocket_client() {
  impl& s = *impl_;
  if (s.loop.joinable()) {
    bool open_now;
    {
      std::lock_guard lock(s.mutex);
      open_now = s.open;
    }
    if (open_now) close();
    s.endpoint.stop();
    s.loop.join();
  }
}

bool websocket_client::is_open() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

int websocket_client::response_status() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->status;
}

bool websocket_client::send(const std::string& text) {
  std::error_code ec;
  impl_->endpoint.send(impl_->connection, text, websocketpp::frame::opcode::text, ec);
  return !ec;
}

std::string websocket_client::frame(const std::string& text) const {
  using config = websocketpp::config::asio_client;
  config::rng_type rng;
  const auto manager = websocketpp::lib::make_shared<config::con_msg_manager_type>();
  websocketpp::processor::hybi13<config> processor(false, false, manager, rng);
  const auto in = manager->get_message(websocketpp::frame::opcode::text, text.size());
  in->set_payload(text);
  const auto out = manager->get_message();
  if (processor.prepare_data_frame(in, out)) return {};
  return out->get_header() + out->get_payload();
}

bool websocket_client::send_frames(const std::string& frames) {
  // Its own descriptor, so that the library's reads on its thread go on
  // untouched; the socket is non-blocking.
  const int fd = ::dup(impl_->connection->get_raw_socket().native_handle());
  if (fd < 0) return false;
  std::size_t sent = 0;
  while (sent < frames.size()) {
    const ssize_t n = ::write(fd, frames.data() + sent, frames.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      break;
    }
  }
  ::close(fd);
  return sent == frames.size();
}

std::optional<std::string> websocket_client::receive(std::chrono::milliseconds wait) {
  impl& s = *impl_;
  std::unique_lock lock(s.mutex);
  if (!s.changed.wait_for(lock, wait, [&s] { return !s.messages.empty(); })) return std::nullopt;
  std::string message = std::move(s.messages.front());
  s.messages.pop_front();
  return message;
}

std::optional<close_status> websocket_client::wait_closed(std::chrono::milliseconds wait) {
  impl& s = *impl_;
  std::unique_lock lock(s.mutex);
  if (!s.changed.wait_for(lock, wait, [&s] { return s.closed; })) return std::nullopt;
  return s.close_info;
}

void websocket_client::close() {
  std::error_code ec;
  impl_->endpoint.close(impl_->connection, websocketpp::close::status::normal, "", ec);
  if (!ec) wait_closed();
}

struct port_holder::impl {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  bool held = false;
};

port_holder::port_holder(std::uint16_t port) : impl_(std::make_unique<impl>()) {
  std::error_code ec;
  impl_->acceptor.open(asio::ip::tcp::v4(), ec);
  // As a server would: sockets in TIME_WAIT do not keep it off the port.
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  impl_->held = !ec;
}

port_holder::~port_holder() = default;

bool port_holder::held() const { return impl_->held; }

}  // namespace qv_test

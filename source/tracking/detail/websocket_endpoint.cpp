// The websocketpp server endpoint behind a header free of the library.
#include "tracking/detail/websocket_endpoint.h"

#include <future>
#include <utility>

#include "platform/sockets.h"  // winsock2.h: before windows.h, as Windows wants it
#include "platform/windows.h"
#include "tracking/detail/websocketpp.h"

namespace qv::detail {

namespace {
using server = websocketpp::server<websocketpp::config::asio>;

// Another program, even of another user, could otherwise bind the same port
// with SO_REUSEADDR and take the extensions' connections (and their hellos)
// from us. Windows refuses this option on a socket that allows reuse, so the
// library's reuse stays off.
std::error_code use_address_exclusively(const server::transport_type::acceptor_ptr& acceptor) {
  const SOCKET s = static_cast<SOCKET>(acceptor->native_handle());
  BOOL on = TRUE;
  if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), static_cast<int>(sizeof on)) ==
      SOCKET_ERROR)
    return std::error_code(WSAGetLastError(), std::system_category());
  return {};
}
}  // namespace

scheduled_call::~scheduled_call() {
  try {
    static_cast<asio::steady_timer*>(timer_.get())->cancel();
  } catch (...) {
    // The timer then runs out, and the call finds nothing left to do.
  }
}

struct websocket_endpoint::impl {
  server endpoint;
};

websocket_endpoint::websocket_endpoint() : impl_(std::make_unique<impl>()) {}

websocket_endpoint::~websocket_endpoint() = default;

void websocket_endpoint::init(std::ostream& log, std::size_t max_message_size,
                              std::chrono::milliseconds close_answer_limit, endpoint_handlers handlers) {
  server& s = impl_->endpoint;
  s.init_asio();
  s.get_alog().set_ostream(&log);
  s.get_elog().set_ostream(&log);
  s.set_max_message_size(max_message_size);
  // Each new connection takes it over.
  s.set_close_handshake_timeout(static_cast<long>(close_answer_limit.count()));
  s.set_reuse_addr(false);
  s.set_tcp_pre_bind_handler(use_address_exclusively);
  // Each accepted connection sends at once: with Nagle's algorithm a block
  // instruction would wait behind an earlier small message until the
  // extension's delayed acknowledgement (about 40 ms).
  s.set_tcp_pre_init_handler([&s](websocketpp::connection_hdl hdl) {
    std::error_code ec;
    const server::connection_ptr connection = s.get_con_from_hdl(hdl, ec);
    if (!ec) connection->get_socket().set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) s.get_elog().write(websocketpp::log::elevel::warn, "TCP_NODELAY not set: " + ec.message());
  });

  s.set_validate_handler([&s, validate = std::move(handlers.validate)](websocketpp::connection_hdl hdl) {
    server::connection_ptr connection = s.get_con_from_hdl(hdl);
    return validate(hdl, upgrade_request{connection->get_resource(), connection->get_origin(),
                                         connection->get_request_header("User-Agent")});
  });
  s.set_fail_handler([&s, fail = std::move(handlers.fail)](websocketpp::connection_hdl hdl) {
    std::error_code ec;
    server::connection_ptr connection = s.get_con_from_hdl(hdl, ec);
    if (!connection) return fail(hdl, ec.message(), false);
    // How the library and asio end the accept that was waiting.
    const std::error_code failure = connection->get_ec();
    fail(hdl, failure.message(),
         failure == websocketpp::error::operation_canceled || failure == asio::error::operation_aborted);
  });
  s.set_close_handler([close = std::move(handlers.close)](websocketpp::connection_hdl hdl) { close(hdl); });
  s.set_message_handler(
      [message = std::move(handlers.message)](websocketpp::connection_hdl hdl, server::message_ptr msg) {
        message(hdl, msg->get_payload());
      });
}

void websocket_endpoint::reset() { impl_->endpoint.reset(); }

std::error_code websocket_endpoint::listen(std::uint16_t port) {
  std::error_code ec;
  impl_->endpoint.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  return ec;
}

std::error_code websocket_endpoint::start_accept() {
  std::error_code ec;
  impl_->endpoint.start_accept(ec);
  return ec;
}

std::error_code websocket_endpoint::stop_listening() {
  std::error_code ec;
  impl_->endpoint.stop_listening(ec);
  return ec;
}

std::error_code websocket_endpoint::stop_listening_on_loop() {
  server& s = impl_->endpoint;
  if (s.get_io_service().stopped()) return stop_listening();
  std::promise<std::error_code> result;
  asio::post(s.get_io_service(), [&s, &result] {
    std::error_code ec;
    s.stop_listening(ec);
    result.set_value(ec);
  });
  return result.get_future().get();
}

void websocket_endpoint::run_loop() { impl_->endpoint.run(); }

void websocket_endpoint::stop_loop() { impl_->endpoint.stop(); }

std::error_code websocket_endpoint::close(const connection_handle& connection, std::uint16_t code,
                                          const std::string& reason) {
  std::error_code ec;
  const server::connection_ptr open = impl_->endpoint.get_con_from_hdl(connection, ec);
  if (ec) return ec;
  if (open->get_state() == websocketpp::session::state::connecting)
    return std::make_error_code(std::errc::operation_in_progress);
  open->close(code, reason, ec);
  return ec;
}

void websocket_endpoint::drop(const connection_handle& connection) {
  std::error_code ec;
  const server::connection_ptr open = impl_->endpoint.get_con_from_hdl(connection, ec);
  if (!ec) open->terminate(websocketpp::error::make_error_code(websocketpp::error::general));
}

std::unique_ptr<scheduled_call> websocket_endpoint::call_after(std::chrono::milliseconds delay,
                                                               std::function<void()> call) {
  auto timer =
      impl_->endpoint.set_timer(static_cast<long>(delay.count()), [call = std::move(call)](const std::error_code& ec) {
        if (!ec) call();
      });
  return std::make_unique<scheduled_call>(std::move(timer));
}

std::error_code websocket_endpoint::send(const connection_handle& connection, const std::string& text) {
  std::error_code ec;
  impl_->endpoint.send(connection, text, websocketpp::frame::opcode::text, ec);
  return ec;
}

}  // namespace qv::detail

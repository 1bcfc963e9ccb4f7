#include "tracking/detail/websocket_endpoint.h"

#include <future>
#include <utility>

#include "tracking/detail/websocketpp.h"

namespace qv::detail {

namespace {
using server = websocketpp::server<websocketpp::config::asio>;
}  // namespace

struct websocket_endpoint::impl {
  server endpoint;
};

websocket_endpoint::websocket_endpoint() : impl_(std::make_unique<impl>()) {}

websocket_endpoint::~websocket_endpoint() = default;

void websocket_endpoint::init(std::ostream& log, endpoint_handlers handlers) {
  server& s = impl_->endpoint;
  s.init_asio();
  s.get_alog().set_ostream(&log);
  s.get_elog().set_ostream(&log);
  s.set_reuse_addr(true);

  s.set_validate_handler([&s, validate = std::move(handlers.validate)](websocketpp::connection_hdl hdl) {
    server::connection_ptr connection = s.get_con_from_hdl(hdl);
    return validate(hdl, upgrade_request{connection->get_resource(), connection->get_origin()});
  });
  s.set_fail_handler([&s, fail = std::move(handlers.fail)](websocketpp::connection_hdl hdl) {
    std::error_code ec;
    server::connection_ptr connection = s.get_con_from_hdl(hdl, ec);
    fail(hdl, connection ? connection->get_ec().message() : ec.message());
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
  impl_->endpoint.close(connection, code, reason, ec);
  return ec;
}

std::error_code websocket_endpoint::send(const connection_handle& connection, const std::string& text) {
  std::error_code ec;
  impl_->endpoint.send(connection, text, websocketpp::frame::opcode::text, ec);
  return ec;
}

}  // namespace qv::detail

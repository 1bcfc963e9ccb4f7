// One text message from a browser extension, read as the websocket server
// reads it (the connection's part left out), from a connection before its
// hello and from one after it: it never throws, and a hello matches only
// while an account is signed in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "fuzz/fuzz_support.h"
#include "tracking/websocket_server.h"

namespace {
constexpr const char* account_key = "fuzz-account-key-0123";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  using kind = websocket_server::extension_message::kind_type;
  using sender = websocket_server::message_sender;
  const std::string payload = qv_fuzz::text_of(data, size);
  config& settings = config::instance();

  for (const sender from : {sender::unproven, sender::valid}) {
    settings.account_key.set(account_key);
    const websocket_server::extension_message message = websocket_server::read_extension_message(payload, from);
    if (message.kind != kind::url && !message.url.empty()) qv_fuzz::fail("an address from a message of another kind");
    if (message.kind != kind::hello && message.hello_valid) qv_fuzz::fail("a valid hello of another kind");

    // Signed out, no hello matches.
    settings.account_key.set("");
    if (websocket_server::read_extension_message(payload, from).hello_valid)
      qv_fuzz::fail("a hello matched while signed out");
  }
  return 0;
}

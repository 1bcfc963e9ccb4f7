// Sign-in replies: the activation reply (error array read) and the token activation's.
#include <cstddef>
#include <cstdint>

#include "fuzz/service_reply.h"
#include "network/api_sign_in.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace API = QVCore::Network::API;
  qv_fuzz::read_service_reply(data, size, [](const network::response& reply) {
    try {
      (void)API::read_activate_reply(reply);
    } catch (const QVCore::Network::Exception&) {
    }
    (void)API::read_token_activation_reply(reply);
  });
  return 0;
}

// The unread web notifications reply.
#include <cstddef>
#include <cstdint>

#include "fuzz/service_reply.h"
#include "network/api_pull.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace API = QVCore::Network::API;
  qv_fuzz::read_service_reply(data, size,
                              [](const network::response& reply) { (void)API::read_unread_web_notifications(reply); });
  return 0;
}

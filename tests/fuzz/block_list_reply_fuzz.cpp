// The block-list reply of a focus session start, end or list-only request.
#include <cstddef>
#include <cstdint>

#include "fuzz/service_reply.h"
#include "network/api_block_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace API = QVCore::Network::API;
  qv_fuzz::read_service_reply(data, size, [](const network::response& reply) { (void)API::read_blocked_list(reply); });
  return 0;
}

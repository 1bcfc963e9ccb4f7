// The service's configuration reply, applied to a configuration as the puller
// does: through the filter of what the service may tune.
#include <cstddef>
#include <cstdint>

#include "core/config.h"
#include "core/service_config_filter.h"
#include "fuzz/service_reply.h"
#include "network/api_pull.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace API = QVCore::Network::API;
  qv_fuzz::read_service_reply(data, size, [](const network::response& reply) {
    const DynamicStructure pulled = qv::filter_service_config(API::read_config(reply));
    config settings;
    settings.set_defaults();
    settings.load(pulled);
  });
  return 0;
}

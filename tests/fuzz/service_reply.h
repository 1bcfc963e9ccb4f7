// A fuzz input as a service reply that passed its status check, read by one
// of the endpoints' readers. A reader may refuse a reply only with the
// service client's own exceptions; anything else escaping it (a JSON library
// error, a standard exception) would pass the callers' handling, so it is
// left to end the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "network/exception.h"
#include "network/request.h"

namespace qv_fuzz {

template <typename Read>
void read_service_reply(const std::uint8_t* data, std::size_t size, Read read) {
  setup();
  const network::response reply{text_of(data, size), 200, {}};
  try {
    read(reply);
  } catch (const QVCore::Network::Exception&) {
  }
}

}  // namespace qv_fuzz

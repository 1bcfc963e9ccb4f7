// The one routine that reads the user's focus-session state from a reply.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/user_global_state.h"

namespace QVCore::Network::API {

// Reads a state object; null reads as no session. Anything but an object or
// null, or a "state_type" other than absent, null, 1 or 2, throws ParseError.
UserGlobalState parse_user_global_state(const nlohmann::json& value);

}  // namespace QVCore::Network::API

// The service client's side of config's sign-in questions: the sign-in
// endpoints behind the core's qv::sign_in_service interface.
#pragma once

#include <memory>

#include "core/sign_in_seam.h"

class config;

namespace QVCore::Network::API {

// Calls activate_enterprise and activate_silent; InvalidKey becomes a
// rejected key, any other QVCore::Network::Exception a failure with its
// message. Exceptions of other families pass to the caller.
std::shared_ptr<const qv::sign_in_service> make_sign_in_service();

// Start-up calls this once before anything asks whether the client is
// signed in.
void install_sign_in_service(config& settings);

}  // namespace QVCore::Network::API

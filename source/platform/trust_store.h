// The system's store of trusted root certificates, as the HTTP library's TLS
// back end sees it: a CA bundle file under the sandbox root when the machine
// has roots of its own added, else the library's default.
#pragma once

#include <optional>
#include <string>

namespace platform {
// UTF-8 path of the bundle to verify peers against, or nothing for the default.
std::optional<std::string> system_ca_bundle();
}  // namespace platform

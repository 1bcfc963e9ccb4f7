// The system's store of trusted root certificates, as the HTTP library's TLS
// back end sees it: under the sandbox root when the machine has roots of its
// own added, else the library's default. The store is both a CA bundle file
// and a directory of the same roots, one file each, named by subject hash as
// OpenSSL looks them up; the client verifies against the directory, so that
// a request loads only the roots a chain needs, not every public root.
#pragma once

#include <optional>
#include <string>

namespace platform {
#ifdef _WIN32
// The system's TLS provider verifies against the system's store itself.
inline std::optional<std::string> system_ca_bundle() { return std::nullopt; }
inline std::optional<std::string> system_ca_directory() { return std::nullopt; }
#else
// UTF-8 path of the bundle to verify peers against, or nothing for the default.
std::optional<std::string> system_ca_bundle();
// UTF-8 path of the hashed directory of the same roots, or nothing for the
// default.
std::optional<std::string> system_ca_directory();
#endif
}  // namespace platform

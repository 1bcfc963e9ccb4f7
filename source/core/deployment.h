// The deployment the client belongs to: the addresses it talks to (hosts
// carry no scheme) and the publisher whose signature its installers carry.
#pragma once

namespace deployment {
inline constexpr char web_host[] = "quorvel.app";
inline constexpr char api_host[] = "api.quorvel.app";
inline constexpr char help_site[] = "https://help.quorvel.app";
inline constexpr char proxy_help_page[] = "https://quorvel.app/proxy";
// The signer of the client's installers: the name (the common name) in the
// publisher's code-signing certificate. An installer without a trusted
// signature of exactly this name is never started.
inline constexpr char installer_publisher[] = "Quorvel Inc.";
}  // namespace deployment

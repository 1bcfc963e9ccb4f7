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
// Where crash and session reports go: the crash reporter's public key (an
// identifier of the project, not a secret), its ingestion host and project.
inline constexpr char crash_report_dsn[] = "https://5f0c8e2b7a9d4c61b3e8f2a7d9c04b15@crash.quorvel.app/4507";
}  // namespace deployment

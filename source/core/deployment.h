// The addresses of the deployment the client talks to. Hosts carry no scheme.
#pragma once

namespace deployment {
inline constexpr char web_host[] = "quorvel.app";
inline constexpr char api_host[] = "api.quorvel.app";
inline constexpr char help_site[] = "https://help.quorvel.app";
inline constexpr char proxy_help_page[] = "https://quorvel.app/proxy";
}  // namespace deployment

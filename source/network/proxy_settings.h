// The proxy the client's transfers go through, read from the configuration
// in one place and set on a libcurl handle in one place: the request layer
// and the troubleshooting connection test use the same proxy the same way.
#pragma once

#include <curl/curl.h>

#include <string>

namespace network {

struct proxy_settings {
  std::string server;
  std::string port;
  std::string user;
  std::string password;

  bool operator==(const proxy_settings&) const = default;

  // The configuration's proxy of the moment.
  static proxy_settings configured();
};

// An HTTP proxy for the handle's transfers when both server and port are
// given; its credentials when both user and password are. True when the
// credentials were set.
bool use_proxy(CURL* handle, const proxy_settings& proxy);

}  // namespace network

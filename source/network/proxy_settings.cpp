// The configuration's proxy, and how a transfer uses it.
#include "network/proxy_settings.h"

#include <cstdlib>

#include "core/config.h"

namespace network {

proxy_settings proxy_settings::configured() {
  const config& c = config::instance();
  return {c.proxy_server.get(), c.proxy_port.get(), c.proxy_username.get(), c.proxy_password_hash.get()};
}

bool use_proxy(CURL* handle, const proxy_settings& proxy) {
  if (proxy.server.empty() || proxy.port.empty()) return false;
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.server.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXYPORT, std::strtol(proxy.port.c_str(), nullptr, 10));
  curl_easy_setopt(handle, CURLOPT_PROXYTYPE, long{CURLPROXY_HTTP});
  if (proxy.user.empty() || proxy.password.empty()) return false;
  // Apart, so a colon in the name cannot move the split. No credential goes
  // out before the proxy asks for one; then the library answers in the
  // strongest scheme the proxy offers.
  curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  return true;
}

}  // namespace network

#include "harness/point_at_service.h"

#include "core/config.h"
#include "harness/temporary_folder.h"
#include "network/transfer_settings.h"
#include "platform/driver.h"

namespace qv_test {

void point_client_at_service(const std::string& host, const std::string& probe_url) {
  config& settings = config::instance();
  settings.url.set(host);
  settings.api_url.set("");
  settings.proxy_server.set("");
  settings.proxy_port.set("");
  settings.proxy_username.set("");
  settings.proxy_password_hash.set("");
  settings.corporate_network_workaround.set(false);
  auto& limits = network::transfer_settings::instance();
  limits.total_timeout_ms.set(2'000);
  limits.connect_timeout_ms.set(1'000);
  limits.probe_timeout_ms.set(1'000);
  limits.connectivity_probe_url.set(probe_url);
}

void trust_service_authority(const std::string& ca_file) {
  platform::driver::trust_root_certificate(whole_file(ca_file));
}

}  // namespace qv_test

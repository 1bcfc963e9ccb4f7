// The troubleshooting window's connection test ("SSL Status"): one HEAD
// request to the service's web site, whose outcome is the text shown, "OK
// (<HTTP code>) — <n>ms" or "CURLE <code>: <the library's text>". The peer
// and its host name are verified as on every request of the client.
#pragma once

#include <atomic>
#include <string>

#include "core/deployment.h"
#include "core/setting.h"
#include "network/proxy_settings.h"

namespace qv {

struct connection_test_settings {
  // The service's web site as built into the client, not the configured
  // host. Tests point it at a fake.
  qv::setting<std::string> address{std::string("https://") + deployment::web_host};
  qv::setting<long> total_timeout_ms{5'000};
  qv::setting<long> connect_timeout_ms{3'000};

  static connection_test_settings& instance();
};

// One test's request: what it needs of the settings above and of the
// configuration (revocation, proxy), copied on the thread that starts it, so
// the thread that runs it reads no shared settings.
struct connection_test_request {
  std::string address;
  long total_timeout_ms = 0;
  long connect_timeout_ms = 0;
  bool relaxed_revocation = false;
  network::proxy_settings proxy;

  static connection_test_request from_settings();
};

// Runs the test on the calling thread; never throws. The transfer gives up
// early once `cancelled` is true.
std::string run_connection_test(const connection_test_request& request, const std::atomic<bool>& cancelled);

}  // namespace qv

// A test with a sandbox and the fake web service: the client's hosts point at
// the fake, its authority is a trusted root, and transfers have bounds that
// only a fault reaches.
// Test folders that use it link qv_fake_service.
#pragma once

#include <memory>
#include <string>

#include "core/config.h"
#include "fake_service/fake_service.h"
#include "harness/point_at_service.h"
#include "network/transfer_settings.h"
#include "support/sandbox.h"

namespace qv_test {

class service_test : public sandboxed_test {
 protected:
  service_test() : fake(box.root() + "/fake-service") {
    trust_service_authority(fake.ca_file());
    point_client_at_service(fake.host(), fake.probe_url());
    config& settings = config::instance();
    settings.account_key.set("acct-3f9a1c");
    settings.computer_name.set("DESK-01");
    settings.os_username.set("j.doe");
    // Bounds that a transfer to the local fake never meets, even on a loaded
    // machine or under a sanitizer: a test that wants a time-out sets a short
    // one itself and makes the fake hold its reply (reply::silent, when()).
    auto& limits = network::transfer_settings::instance();
    limits.total_timeout_ms.set(60'000);
    limits.connect_timeout_ms.set(30'000);
    limits.probe_timeout_ms.set(30'000);
  }

  qv_fake::service fake;
};

}  // namespace qv_test

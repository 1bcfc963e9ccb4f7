// Points the client at a local fake of the web service, for the tests, the
// demo, the benchmarks and the crash test's child alike: the client's hosts
// are the fake's, no proxy, the corporate-network workaround off, the fake's
// probe as the connectivity probe, and transfers with short bounds (2 s in
// all, 1 s to connect, 1 s for the probe). Accounts and names are the
// caller's.
#pragma once

#include <string>

namespace qv_test {

// `host` is the fake's "host:port".
void point_client_at_service(const std::string& host, const std::string& probe_url);

// Makes the fake's certificate authority (its PEM file) a trusted root of
// the stand-in's current root folder; verification stays on.
void trust_service_authority(const std::string& ca_file);

}  // namespace qv_test

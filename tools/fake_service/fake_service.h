// A local fake of the Quorvel web service for tests and for running the
// client here: an HTTPS listener on 127.0.0.1 that answers every operation of
// the service, checks each request's shape, records every request, and plays
// scripted replies and faults; beside it a plain-HTTP listener for the
// connectivity probe. Its certificate authority is made when it starts.
//
//   qv_fake::service fake(folder);               // started, ephemeral ports
//   config.url = fake.host();                    // "127.0.0.1:<port>"
//   config.api_url = fake.api_host();            // "localhost:<port>", optional
//   trust fake.ca_file();                        // a CA bundle
//   fake.queue(operation::get_messages, reply::error_array(4, "bad key", "Invalid key"));
//   ... run the client ...
//   EXPECT_THAT(fake.violations(), IsEmpty());
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fake_service/default_replies.h"
#include "fake_service/operation.h"
#include "fake_service/recorded_request.h"
#include "fake_service/reply.h"

namespace qv_fake {

// How the HTTPS listener treats new connections.
enum class tls_mode {
  normal,                  // the localhost certificate signed by the test CA
  untrusted_certificate,   // a localhost certificate from an authority nobody trusts
  wrong_host_certificate,  // signed by the test CA, but for another host name
  silent,                  // accept, then never answer (not even the TLS handshake)
  reset,                   // accept, then reset the connection when the TLS handshake begins
};

class service {
 public:
  // Starts both listeners on 127.0.0.1 (port 0: any free port) and writes the
  // certificate authority into `folder`. Throws std::runtime_error.
  explicit service(const std::string& folder, int port = 0, int probe_port = 0);
  // Stops; a reply held for a silent or slow peer ends at once.
  ~service();
  service(const service&) = delete;
  service& operator=(const service&) = delete;

  void stop();

  int port() const;
  int probe_port() const;
  // The web host as the client's `url` setting takes it: "127.0.0.1:<port>".
  std::string host() const;
  // The API host for `api_url`: the same listener under the name
  // "localhost:<port>" (both are in the certificate), told apart by the Host
  // header. Only messages, configuration and activity uploads may arrive
  // there; any other operation sent to it is a shape violation.
  std::string api_host() const;
  // The API host's name under its older name (tests use it for mirrors).
  std::string localhost_host() const;
  // "http://127.0.0.1:<probe port>/", the connectivity probe's target.
  std::string probe_url() const;
  // The test authority's certificate (PEM), to be trusted as a CA bundle.
  const std::string& ca_file() const;
  // The localhost certificate (PEM).
  const std::string& certificate_file() const;

  // A reply used once, after those queued before it for that operation.
  void queue(operation op, reply r);
  // The reply for every request of the operation while its queue is empty.
  void set_standing(operation op, reply r);
  void clear_standing(operation op);
  // Drops every queued and standing reply and sets both modes back to normal.
  void clear_scripts();

  // For new connections; every connection kept open is closed first, so the
  // client's next request meets the mode.
  void set_tls_mode(tls_mode mode);
  // Closes every connection kept open between requests, as a service whose
  // keep-alive time-out ends (see listener::drop_kept_connections). The fake
  // keeps them open otherwise, up to a minute without a request.
  void drop_kept_connections();
  // An unreachable probe resets every connection to it.
  void set_probe_reachable(bool reachable);

  // Every request so far, in arrival order (the probe's included).
  std::vector<recorded_request> requests() const;
  std::vector<recorded_request> requests(operation op) const;
  std::size_t request_count(operation op) const;
  // Every shape violation so far, each "<operation> <METHOD> <target>: <text>".
  std::vector<std::string> violations() const;
  // TLS handshakes that failed (a client refusing the certificate).
  int handshake_failures() const;
  // Connections the HTTPS listener accepted so far (clear_records() leaves
  // the count).
  int connections() const;
  // Of those, the ones whose TLS handshake resumed an earlier session.
  int resumed_handshakes() const;
  void clear_records();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace qv_fake

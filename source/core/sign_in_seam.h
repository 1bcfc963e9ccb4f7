// What the sign-in state asks of the web service. The core does not link the
// service client: the client implements this interface
// (network/sign_in_service.h) and start-up installs it into `config`, so the
// dependency runs one way, network -> core, and tests can stand in for the
// service.
#pragma once

#include <string>

namespace qv {

struct sign_in_outcome {
  enum class kind {
    signed_in,     // the service accepted the sign-in
    key_rejected,  // the service no longer accepts the stored keys
    failed,        // any other failure (transfer, status, reply, service error)
  };
  kind result = kind::failed;
  std::string account_key;  // when signed in: the account key the service returned
  std::string message;      // otherwise: the failure's user-facing text
};

class sign_in_service {
 public:
  virtual ~sign_in_service() = default;
  // Sign-in with the team key; returns the new account key.
  virtual sign_in_outcome activate_enterprise(const std::string& team_key) const = 0;
  // Confirms the stored keys for this machine.
  virtual sign_in_outcome activate_silent() const = 0;
};

}  // namespace qv

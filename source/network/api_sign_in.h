// Sign-in: with a one-time token from the activation page, with the team key,
// or a silent confirmation of the stored keys.
#pragma once

#include <string>

#include "network/request.h"

namespace QVCore::Network::API {

struct activation_result {
  std::string account_key;
  std::string data_key;               // empty when the reply has none
  std::string after_activation_path;  // empty when the reply has none
  std::string email;                  // the account's, empty when the reply has none
  std::string name;                   // the account's, empty when the reply has none
};

// POST /activate with the machine description, and the team key when given.
activation_result perform_activate(const std::string& team_key);
// The account key the team key signs in to.
std::string activate_enterprise(const std::string& team_key);
// Confirms the stored keys for this machine (returns the account key); throws
// InvalidKey when the service no longer accepts them.
std::string activate_silent();
// POST /qvx/activation with the token of a quorvel:// link.
activation_result activate_with_token(const std::string& token);

// How perform_activate and activate_with_token read a reply whose status they
// have checked, apart from the request: the same result, log lines (the
// reply's text never among them) and exceptions.
activation_result read_activate_reply(const network::response& reply);
activation_result read_token_activation_reply(const network::response& reply);

}  // namespace QVCore::Network::API

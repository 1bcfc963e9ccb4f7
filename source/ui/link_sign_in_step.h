// What one step of a sign-in by link that ran on a worker hands the
// interface thread, which takes it on a later tick and carries the sign-in
// on (ui/account.cpp).
#pragma once

#include <optional>
#include <string>

#include "network/api_sign_in.h"

namespace qv {

struct link_sign_in_step {
  enum class stage {
    none,            // nothing to carry on (a failure was logged)
    activated,       // the service answered the link's token: ask the user
    keys_stored,     // the user agreed, the keys are stored and the configuration pulled
    page_refreshed,  // the new account's page was fetched (or not: page_cached)
  };
  struct message_box {
    std::string text;
    std::string caption;
  };

  stage reached = stage::none;
  QVCore::Network::API::activation_result reply;
  bool page_cached = false;
  std::optional<message_box> failure;  // told to the user; the sign-in ends
};

}  // namespace qv

// Whether the machine's identity (account, user, computer) changed since the
// last look; the pusher signs in again when it did.
#include <string>

#include "core/config.h"
#include "core/debug_log.h"

bool config::has_identity_changed() {
  const std::string account = account_key.get();
  const std::string user = os_username.get();
  const std::string computer = computer_name.get();
  // An empty last-seen value (after defaults or a load) starts afresh.
  if (last_account_key.get().empty()) last_account_key.set(account);
  if (last_os_username.get().empty()) last_os_username.set(user);
  if (last_computer_name.get().empty()) last_computer_name.set(computer);
  if (last_account_key.get() == account && last_os_username.get() == user && last_computer_name.get() == computer) {
    debug_log::write("[config:has_identity_changed]identity has not changed", LOG_DEBUG_STATEMENTS);
    return false;
  }
  debug_log::write("[config:has_identity_changed]identity has changed!", LOG_WARNINGS);
  last_account_key.set(account);
  last_os_username.set(user);
  last_computer_name.set(computer);
  return true;
}

// The sign-in questions of `config`: signed in (signing in on demand), both
// keys present, and storing a new account key.
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"

namespace {

constexpr log_level sign_in_failure_level = LOG_ERRORS | LOG_NETWORK | LOG_SERVICE;

// Without an installed service nothing can sign in; that is a failure to
// sign in for now, never a crash of the caller.
qv::sign_in_outcome no_service() {
  debug_log::write("[config::is_activated] no sign-in service installed", LOG_ERRORS);
  return {qv::sign_in_outcome::kind::failed, {}, get_text_for_key("status_error_unhandled_error")};
}

}  // namespace

void config::set_sign_in_service(std::shared_ptr<const qv::sign_in_service> service) {
  sign_in_service_.set(std::move(service));
}

bool config::is_activated(sign_in_retry retry) {
  if (activated_this_run.get()) return true;
  // One sign-in at a time: a key rejected on one thread and a success on
  // another must not interleave. The state is read again under the lock,
  // since another caller may have finished meanwhile.
  std::lock_guard lock(sign_in_mutex_);
  if (activated_this_run.get()) return true;
  if (!activation_pending.get()) return false;
  // A failed sign-in is tried again at the pulling thread's pace, not by
  // every question: each would wait up to the request's time-out.
  if (retry == sign_in_retry::no && sign_in_failed_) {
    debug_log::write("[config::is_activated] the last sign-in failed; it is retried by the pulling thread",
                     LOG_SERVICE);
    return false;
  }
  const auto service = sign_in_service_.get();

  const std::string team_key = enterprise_team_key.get();
  if (!team_key.empty() && account_key.get().empty()) {
    qv::sign_in_outcome outcome = service ? service->activate_enterprise(team_key) : no_service();
    if (outcome.result == qv::sign_in_outcome::kind::signed_in && outcome.account_key.empty()) {
      // A success without a key signs nothing in: taken as one, it would
      // leave the computer signed in for the run with no account key.
      debug_log::write("[config::is_activated] team-key sign-in answered without an account key",
                       LOG_ERRORS | LOG_SERVICE);
      outcome = {qv::sign_in_outcome::kind::failed, {}, get_text_for_key("status_error_invalid_response")};
    }
    if (outcome.result == qv::sign_in_outcome::kind::signed_in) {
      set_account_key(outcome.account_key);
      activated_this_run.set(true);
      sign_in_failed_ = false;
    } else {
      debug_log::write("[config::is_activated] Caught QVCore::Network::Exception", sign_in_failure_level);
      status_message.set(outcome.message);
      status_error.set(1);
      sign_in_failed_ = true;
    }
  }

  if (account_key.get().empty()) {
    debug_log::write("[config::is_activated] get_account_key() == \"\": return false", LOG_SERVICE);
    return false;
  }
  if (data_key.get().empty()) {
    debug_log::write("[config::is_activated] get_data_key() == \"\": return false", LOG_SERVICE);
    status_message.set("Quorvel needs to re-authenticate for data access.");
    status_error.set(1);
    return false;
  }

  debug_log::write("[config::is_activated] sending activate message request.", LOG_SERVICE);
  const qv::sign_in_outcome outcome = service ? service->activate_silent() : no_service();
  switch (outcome.result) {
    case qv::sign_in_outcome::kind::signed_in:
      debug_log::write("[config::is_activated] activate message successful response.", LOG_SERVICE);
      activated_this_run.set(true);
      status_message.set(get_text_for_key("status_message_activation_success"));
      status_error.set(0);
      activation_pending.set(false);
      sign_in_failed_ = false;
      break;
    case qv::sign_in_outcome::kind::key_rejected:
      debug_log::write("[config::is_activated] Caught QVCore::Network::InvalidKey", sign_in_failure_level);
      status_message.set(outcome.message);
      status_error.set(1);
      // The service no longer accepts the keys: the computer is signed out.
      set_account_key("");
      data_key.set({});
      save();
      break;
    case qv::sign_in_outcome::kind::failed:
      debug_log::write("[config::is_activated] Caught QVCore::Network::Exception", sign_in_failure_level);
      status_message.set(outcome.message);
      status_error.set(1);
      sign_in_failed_ = true;
      break;
  }
  const bool activated = activated_this_run.get();
  debug_log::write(std::string("[config::is_activated] returning: ") + (activated ? "1" : "0"), LOG_SERVICE);
  return activated;
}

bool config::is_authenticated() const {
  const auto empty = [](const std::string& key) { return key.empty(); };
  if (account_key.read(empty)) {
    debug_log::write("[config::is_authenticated] No account key", LOG_SERVICE);
    return false;
  }
  if (data_key.read(empty)) {
    debug_log::write("[config::is_authenticated] No data key", LOG_SERVICE);
    return false;
  }
  return true;
}

void config::set_account_key(const std::string& key) {
  if (key != account_key.get()) feature_channel.set(0);
  account_key.set(key);
  save();
}

bool config::store_new_keys(const std::string& new_account_key, const std::string& new_data_key) {
  std::lock_guard lock(sign_in_mutex_);
  // The data key first: refused, it leaves the pair as it was rather than a
  // new account key beside the old data key.
  if (!accept_data_key(new_data_key)) return false;
  const bool changed = new_account_key != account_key.get() || new_data_key != data_key.get();
  data_key.set(new_data_key);
  set_account_key(new_account_key);
  // Signed in this run only once the service has confirmed the new keys.
  if (changed) activated_this_run.set(false);
  activation_pending.set(true);
  sign_in_failed_ = false;
  return true;
}

void config::set_idle_activities(std::vector<std::string> activities) { idle_activities.set(std::move(activities)); }

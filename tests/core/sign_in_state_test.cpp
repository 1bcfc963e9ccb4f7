// The sign-in questions of the configuration, with a stand-in for the
// service (the sequences against the fake service are network tests).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/config.h"
#include "core/config_fixture.h"
#include "core/filesystem.h"
#include "core/sign_in_seam.h"
#include "core/text_catalogue.h"

namespace {

using kind = qv::sign_in_outcome::kind;

// Answers each call with the next scripted outcome (success by default) and
// counts the calls.
class scripted_service : public qv::sign_in_service {
 public:
  qv::sign_in_outcome activate_enterprise(const std::string& team_key) const override {
    std::lock_guard lock(mutex_);
    team_keys.push_back(team_key);
    return next(team);
  }
  qv::sign_in_outcome activate_silent() const override {
    std::lock_guard lock(mutex_);
    ++silent_calls;
    return next(silent);
  }

  mutable std::deque<qv::sign_in_outcome> team, silent;
  mutable std::vector<std::string> team_keys;
  mutable int silent_calls = 0;

 private:
  static qv::sign_in_outcome next(std::deque<qv::sign_in_outcome>& queue) {
    if (queue.empty()) return {kind::signed_in, "acct-from-team", {}};
    auto outcome = queue.front();
    queue.pop_front();
    return outcome;
  }
  mutable std::mutex mutex_;
};

class SignInState : public qv_test::config_test {
 protected:
  SignInState() {
    set_log_level(LOG_ERRORS | LOG_WARNINGS | LOG_NETWORK | LOG_SERVICE | LOG_DEBUG_STATEMENTS);
    settings->set_sign_in_service(service);
  }

  void with_keys() {
    settings->account_key.set("acct-3f9a1c");
    settings->data_key.set("data-9d2e77");
  }

  std::shared_ptr<scripted_service> service = std::make_shared<scripted_service>();
};

TEST_F(SignInState, BothKeysSignInSilentlyOnceThenNever) {
  with_keys();
  EXPECT_TRUE(settings->is_activated());
  EXPECT_TRUE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 1);
  EXPECT_FALSE(settings->activation_pending.get());
  EXPECT_EQ(settings->status_message.get(), get_text_for_key("status_message_activation_success"));
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] sending activate message request."));
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] activate message successful response."));
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] returning: 1"));
}

TEST_F(SignInState, AFailureIsRetriedOnlyByARetryingCallerAndNotPendingMeansNoTry) {
  with_keys();
  service->silent.push_back({kind::failed, {}, "No connection"});
  service->silent.push_back({kind::failed, {}, "No connection"});
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(settings->status_message.get(), "No connection");
  EXPECT_EQ(settings->status_error.get(), 1);
  // Other questions wait for the retrying caller (the pulling thread).
  EXPECT_FALSE(settings->is_activated());
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 1);
  EXPECT_TRUE(settings->activation_pending.get());
  EXPECT_TRUE(
      qv_test::log_contains("[config::is_activated] the last sign-in failed; it is retried by the pulling thread"));
  EXPECT_FALSE(settings->is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(service->silent_calls, 2);
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 2);
  EXPECT_TRUE(settings->is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(service->silent_calls, 3);
  EXPECT_EQ(settings->status_error.get(), 0);
  // Signed in for the run: every caller hears it without a request.
  EXPECT_TRUE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 3);

  settings->activated_this_run.set(false);
  settings->activation_pending.set(false);
  EXPECT_FALSE(settings->is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(service->silent_calls, 3);
}

TEST_F(SignInState, ARejectedKeySignsTheComputerOut) {
  with_keys();
  settings->feature_channel.set(2);
  settings->save();
  service->silent.push_back({kind::key_rejected, {}, "Invalid key"});
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(settings->account_key.get(), "");
  EXPECT_EQ(settings->data_key.get(), "");
  EXPECT_EQ(settings->feature_channel.get(), 0);
  EXPECT_EQ(settings->status_message.get(), "Invalid key");
  config reread;
  reread.set_defaults();
  reread.save_enabled.set(false);
  reread.load_from_disk(config::file_path());
  EXPECT_EQ(reread.account_key.get(), "");
  EXPECT_EQ(reread.data_key.get(), "");
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 1);
}

TEST_F(SignInState, TeamKeyPath) {
  settings->enterprise_team_key.set("team-5b1e");
  EXPECT_FALSE(settings->is_activated());  // no data key yet
  EXPECT_EQ(service->team_keys, std::vector<std::string>{"team-5b1e"});
  EXPECT_EQ(settings->account_key.get(), "acct-from-team");
  EXPECT_EQ(settings->status_message.get(), "Quorvel needs to re-authenticate for data access.");
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] get_data_key() == \"\": return false"));
  EXPECT_TRUE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 0);

  // A team key with an account key already present is not used.
  auto fresh = std::make_unique<config>();
  fresh->set_defaults();
  fresh->set_sign_in_service(service);
  fresh->enterprise_team_key.set("team-5b1e");
  fresh->account_key.set("acct-3f9a1c");
  fresh->data_key.set("data-9d2e77");
  EXPECT_TRUE(fresh->is_activated());
  EXPECT_EQ(service->team_keys.size(), 1u);
  EXPECT_EQ(service->silent_calls, 1);
}

TEST_F(SignInState, AFailedTeamKeySignInLeavesNoAccountKey) {
  settings->enterprise_team_key.set("team-5b1e");
  service->team.push_back({kind::key_rejected, {}, "Unknown team"});
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(settings->status_message.get(), "Unknown team");
  EXPECT_EQ(settings->status_error.get(), 1);
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] Caught QVCore::Network::Exception"));
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] get_account_key() == \"\": return false"));
}

TEST_F(SignInState, ATeamKeySuccessWithoutAnAccountKeyIsAFailedSignIn) {
  settings->enterprise_team_key.set("team-5b1e");
  settings->data_key.set("data-9d2e77");
  service->team.push_back({kind::signed_in, "", {}});
  service->team.push_back({kind::signed_in, "", {}});
  EXPECT_FALSE(settings->is_activated());
  EXPECT_FALSE(settings->activated_this_run.get());
  EXPECT_EQ(settings->status_message.get(), get_text_for_key("status_error_invalid_response"));
  EXPECT_EQ(settings->status_error.get(), 1);
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] team-key sign-in answered without an account key"));
  // Still signed out: the next retrying question tries the team key again.
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(service->team_keys.size(), 1u);
  EXPECT_FALSE(settings->is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(service->team_keys.size(), 2u);
  EXPECT_EQ(service->silent_calls, 0);
  EXPECT_EQ(settings->account_key.get(), "");
}

TEST_F(SignInState, SignOutAndNewKeysLetTheNextQuestionSignInAgain) {
  with_keys();
  service->silent.push_back({kind::failed, {}, "No connection"});
  EXPECT_FALSE(settings->is_activated());
  settings->set_defaults();
  with_keys();
  EXPECT_TRUE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 2);

  service->silent.push_back({kind::failed, {}, "No connection"});
  settings->activated_this_run.set(false);
  settings->activation_pending.set(true);
  EXPECT_FALSE(settings->is_activated());
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 3);
  ASSERT_TRUE(settings->store_new_keys("acct-new-71c0", "data-new-55ab"));
  EXPECT_TRUE(settings->is_activated());
  EXPECT_EQ(service->silent_calls, 4);
}

TEST_F(SignInState, NewKeysAreStoredTogetherAndCountAsUnconfirmed) {
  with_keys();
  EXPECT_TRUE(settings->is_activated());
  settings->feature_channel.set(1);

  // The same keys again: still signed in for the run.
  ASSERT_TRUE(settings->store_new_keys("acct-3f9a1c", "data-9d2e77"));
  EXPECT_TRUE(settings->activated_this_run.get());
  EXPECT_EQ(settings->feature_channel.get(), 1);

  // A data key that is no bearer token changes nothing at all.
  EXPECT_FALSE(settings->store_new_keys("acct-new-71c0", "data new"));
  EXPECT_EQ(settings->account_key.get(), "acct-3f9a1c");
  EXPECT_EQ(settings->data_key.get(), "data-9d2e77");
  EXPECT_TRUE(settings->activated_this_run.get());

  ASSERT_TRUE(settings->store_new_keys("acct-new-71c0", "data-new-55ab"));
  EXPECT_FALSE(settings->activated_this_run.get());
  EXPECT_TRUE(settings->activation_pending.get());
  EXPECT_EQ(settings->feature_channel.get(), 0);
  config reread;
  reread.set_defaults();
  reread.save_enabled.set(false);
  reread.load_from_disk(config::file_path());
  EXPECT_EQ(reread.account_key.get(), "acct-new-71c0");
  EXPECT_EQ(reread.data_key.get(), "data-new-55ab");
}

TEST_F(SignInState, WithoutAServiceNothingSignsIn) {
  with_keys();
  settings->set_sign_in_service(nullptr);
  EXPECT_FALSE(settings->is_activated());
  EXPECT_EQ(settings->status_error.get(), 1);
  EXPECT_EQ(settings->account_key.get(), "acct-3f9a1c");
}

// A rejection on one thread and a success on another never interleave.
class overlapping_service : public qv::sign_in_service {
 public:
  qv::sign_in_outcome activate_enterprise(const std::string&) const override { return {}; }
  qv::sign_in_outcome activate_silent() const override {
    const int call = calls.fetch_add(1);
    const int inside = ++in_flight;
    if (inside > 1) overlapped = true;
    if (call == 0) {
      // The first call waits a moment for a second caller to overlap it.
      std::unique_lock lock(mutex_);
      second_arrived.wait_for(lock, std::chrono::milliseconds(200), [&] { return calls.load() > 1; });
    } else {
      second_arrived.notify_all();
    }
    --in_flight;
    return call == 0 ? qv::sign_in_outcome{kind::key_rejected, {}, "Invalid key"}
                     : qv::sign_in_outcome{kind::signed_in, "acct-3f9a1c", {}};
  }

  mutable std::atomic<int> calls{0}, in_flight{0};
  mutable std::atomic<bool> overlapped{false};

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable second_arrived;
};

TEST_F(SignInState, SignInsAreSerialised) {
  with_keys();
  auto overlapping = std::make_shared<overlapping_service>();
  settings->set_sign_in_service(overlapping);
  std::thread first([&] { settings->is_activated(); });
  while (overlapping->calls.load() == 0) std::this_thread::yield();
  std::thread second([&] { settings->is_activated(); });
  first.join();
  second.join();
  EXPECT_FALSE(overlapping->overlapped.load());
  // The second caller found the computer signed out and asked nothing.
  EXPECT_EQ(overlapping->calls.load(), 1);
  EXPECT_FALSE(settings->activated_this_run.get());
  EXPECT_EQ(settings->account_key.get(), "");
}

TEST_F(SignInState, IsAuthenticatedNeedsBothKeys) {
  EXPECT_FALSE(settings->is_authenticated());
  EXPECT_TRUE(qv_test::log_contains("[config::is_authenticated] No account key"));
  settings->account_key.set("a");
  EXPECT_FALSE(settings->is_authenticated());
  EXPECT_TRUE(qv_test::log_contains("[config::is_authenticated] No data key"));
  settings->data_key.set("d");
  EXPECT_TRUE(settings->is_authenticated());
  EXPECT_EQ(service->silent_calls, 0);
}

TEST_F(SignInState, SetAccountKeyResetsTheChannelOnlyForAnotherKeyAndAlwaysSaves) {
  settings->account_key.set("acct-3f9a1c");
  settings->feature_channel.set(1);
  qv::filesystem::remove(config::file_path());
  settings->set_account_key("acct-3f9a1c");
  EXPECT_EQ(settings->feature_channel.get(), 1);
  EXPECT_TRUE(qv::filesystem::exists(config::file_path()));
  settings->set_account_key("acct-3f9a1c-2");
  EXPECT_EQ(settings->feature_channel.get(), 0);
  EXPECT_EQ(settings->account_key.get(), "acct-3f9a1c-2");
}

TEST_F(SignInState, IdentityChanges) {
  settings->account_key.set("a1");
  settings->os_username.set("j.doe");
  settings->computer_name.set("DESK-01");
  EXPECT_FALSE(settings->has_identity_changed());  // the first look starts afresh
  EXPECT_TRUE(qv_test::log_contains("[config:has_identity_changed]identity has not changed"));
  EXPECT_FALSE(settings->has_identity_changed());
  settings->computer_name.set("DESK-02");
  EXPECT_TRUE(settings->has_identity_changed());
  EXPECT_TRUE(qv_test::log_contains("[config:has_identity_changed]identity has changed!"));
  EXPECT_EQ(settings->last_computer_name.get(), "DESK-02");
  EXPECT_FALSE(settings->has_identity_changed());
  settings->account_key.set("a2");
  EXPECT_TRUE(settings->has_identity_changed());
  // A load forgets the last look.
  settings->os_username.set("m.roe");
  load_json(R"({"ux": "qvx"})");
  EXPECT_FALSE(settings->has_identity_changed());
}

}  // namespace

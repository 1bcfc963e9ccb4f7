// The sign-in state of the configuration against the fake service.
#include "core/text_catalogue.h"
#include "network/api_fixture.h"
#include "network/sign_in_service.h"

namespace {

using namespace qv_test::api_names;

class SignInSequence : public qv_test::api_test {
 protected:
  SignInSequence() {
    QVCore::Network::API::install_sign_in_service(settings);
    settings.activation_pending.set(true);
    settings.activated_this_run.set(false);
    extra_secrets = {"team-5b1e"};
  }

  // The keys as the saved file holds them.
  static std::pair<std::string, std::string> saved_keys() {
    config reread;
    reread.set_defaults();
    reread.save_enabled.set(false);
    reread.load_from_disk(config::file_path());
    return {reread.account_key.get(), reread.data_key.get()};
  }

  config& settings = config::instance();
};

TEST_F(SignInSequence, OneSilentSignInThenNone) {
  EXPECT_TRUE(settings.is_activated());
  EXPECT_TRUE(settings.is_activated());
  EXPECT_TRUE(settings.is_activated());
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);
  EXPECT_EQ(fake.requests(operation::perform_activate)[0].field_names().back(), "computer[platform_version]");
  EXPECT_FALSE(settings.activation_pending.get());
  EXPECT_EQ(settings.status_message.get(), get_text_for_key("status_message_activation_success"));
  EXPECT_EQ(settings.status_error.get(), 0);
  // The stored keys stay as they were.
  EXPECT_EQ(settings.account_key.get(), "acct-3f9a1c");
  EXPECT_EQ(settings.data_key.get(), qv_test::test_data_key);
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] returning: 1"));
}

TEST_F(SignInSequence, ANetworkErrorIsRetriedOnTheNextRetryingQuestion) {
  fake.queue(operation::perform_activate, reply::reset());
  EXPECT_FALSE(settings.is_activated());
  EXPECT_EQ(settings.status_error.get(), 1);
  EXPECT_FALSE(settings.status_message.get().empty());
  EXPECT_TRUE(settings.activation_pending.get());
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] Caught QVCore::Network::Exception"));
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] returning: 0"));
  EXPECT_FALSE(settings.is_activated());
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);

  fake.queue(operation::perform_activate, reply::json(503, "{}"));
  EXPECT_FALSE(settings.is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(settings.status_message.get(), get_text_for_key("status_error_invalid_response"));

  EXPECT_TRUE(settings.is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(fake.request_count(operation::perform_activate), 3u);
  EXPECT_EQ(settings.account_key.get(), "acct-3f9a1c");
}

TEST_F(SignInSequence, ARejectedKeyErasesBothKeysAndSaves) {
  settings.save();
  fake.queue(operation::perform_activate, reply::error_array(4, "bad key", "This key is no longer valid"));
  EXPECT_FALSE(settings.is_activated());
  EXPECT_EQ(settings.account_key.get(), "");
  EXPECT_EQ(settings.data_key.get(), "");
  EXPECT_EQ(settings.status_message.get(), "This key is no longer valid");
  EXPECT_EQ(settings.status_error.get(), 1);
  EXPECT_EQ(saved_keys(), std::make_pair(std::string(), std::string()));
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] Caught QVCore::Network::InvalidKey"));

  // Signed out: the next question asks nothing.
  EXPECT_FALSE(settings.is_activated());
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);
  EXPECT_TRUE(qv_test::log_contains("[config::is_activated] get_account_key() == \"\": return false"));
}

TEST_F(SignInSequence, TheTeamKeySignsInAndStoresTheReturnedKey) {
  settings.account_key.set("");
  settings.data_key.set("");
  settings.feature_channel.set(1);
  settings.enterprise_team_key.set("team-5b1e");
  EXPECT_FALSE(settings.is_activated());
  const auto sent = fake.requests(operation::perform_activate);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field("enterprise_team_key")->value, "team-5b1e");
  EXPECT_EQ(settings.account_key.get(), qv_fake::default_account_key);
  EXPECT_EQ(settings.data_key.get(), "");  // the team key's reply gives only the account key
  EXPECT_EQ(settings.feature_channel.get(), 0);
  EXPECT_EQ(saved_keys().first, qv_fake::default_account_key);
  EXPECT_EQ(settings.status_message.get(), "Quorvel needs to re-authenticate for data access.");
  EXPECT_EQ(settings.status_error.get(), 1);

  EXPECT_TRUE(settings.is_activated());
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);
}

TEST_F(SignInSequence, AFailedTeamKeySignInIsReported) {
  settings.account_key.set("");
  settings.enterprise_team_key.set("team-5b1e");
  fake.queue(operation::perform_activate, reply::error_array(4, "bad key", "Unknown team"));
  EXPECT_FALSE(settings.is_activated());
  EXPECT_EQ(settings.status_message.get(), "Unknown team");
  EXPECT_EQ(settings.status_error.get(), 1);
  EXPECT_EQ(settings.account_key.get(), "");
  // The next retrying question tries again: the team key, then the stored
  // data key with the new account key.
  EXPECT_TRUE(settings.is_activated(config::sign_in_retry::yes));
  const auto sent = fake.requests(operation::perform_activate);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[1].field("enterprise_team_key"), nullptr);
  EXPECT_EQ(sent[2].field("enterprise_team_key"), nullptr);
  EXPECT_EQ(sent[2].field("account_key")->value, qv_fake::default_account_key);
}

TEST_F(SignInSequence, ATeamKeyReplyWithAnEmptyAccountKeySignsNothingIn) {
  settings.account_key.set("");
  settings.enterprise_team_key.set("team-5b1e");
  fake.set_standing(operation::perform_activate, reply::json(200, R"({"account_key":"","c":[0,""]})"));
  EXPECT_FALSE(settings.is_activated());
  EXPECT_FALSE(settings.is_activated(config::sign_in_retry::yes));
  EXPECT_EQ(fake.request_count(operation::perform_activate), 2u);
  EXPECT_FALSE(settings.activated_this_run.get());
  EXPECT_EQ(settings.account_key.get(), "");
  EXPECT_EQ(settings.status_error.get(), 1);
}

}  // namespace

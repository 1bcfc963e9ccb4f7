#include "network/api_sign_in.h"

#include "core/text_catalogue.h"
#include "core/version.h"
#include "network/api_fixture.h"

namespace {

using namespace qv_test::api_names;
using QVCore::Network::CurlError;
using QVCore::Network::TwoFactorRequired;

class SignInEndpoint : public qv_test::api_test {
 protected:
  SignInEndpoint() {
    config& settings = config::instance();
    settings.computer_brand.set("Contoso");
    settings.computer_make.set("x64-based PC");
    settings.computer_model.set("Book 5");
    settings.platform_version.set("10.0.22631");
    extra_secrets = {"team-5b1e", "tok-81f0c2"};
  }
};

TEST_F(SignInEndpoint, SilentSignInSendsTheMachineDescriptionAndNoTeamKey) {
  EXPECT_EQ(API::activate_silent(), qv_fake::default_account_key);
  const auto sent = fake.requests(operation::perform_activate);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0].field_names(),
              ElementsAre("account_key", "computer_name", "os_username", "client_version", "os_id", "data_version",
                          "computer[brand]", "computer[make]", "computer[model]", "computer[platform_version]"));
  EXPECT_EQ(sent[0].field("account_key")->value, "acct-3f9a1c");
  EXPECT_EQ(sent[0].field("computer[brand]")->value, "Contoso");
  EXPECT_EQ(sent[0].field("computer[make]")->value, "x64-based PC");
  EXPECT_EQ(sent[0].field("computer[model]")->value, "Book 5");
  EXPECT_EQ(sent[0].field("computer[platform_version]")->value, "10.0.22631");
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  EXPECT_TRUE(qv_test::log_contains("[API::activate_silent]"));
  EXPECT_TRUE(qv_test::log_contains("[API::perform_activate]"));
}

TEST_F(SignInEndpoint, TeamKeySignInSendsTheKeyLastAndReturnsTheAccountKey) {
  config::instance().account_key.set("");
  fake.queue(operation::perform_activate, reply::json(200, R"({"account_key":"acct-new-1","c":[0,""]})"));
  EXPECT_EQ(API::activate_enterprise("team-5b1e"), "acct-new-1");
  const auto sent = fake.requests(operation::perform_activate);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field_names().back(), "enterprise_team_key");
  EXPECT_EQ(sent[0].field("enterprise_team_key")->value, "team-5b1e");
  EXPECT_EQ(sent[0].field("account_key")->value, "");
  extra_secrets.push_back("acct-new-1");
}

TEST_F(SignInEndpoint, TokenSignInSendsTheExactBodyAndReturnsAllThreeFields) {
  config::instance().computer_name.set("DESK-\xc3\xa9");
  const auto result = API::activate_with_token("tok-81f0c2");
  EXPECT_EQ(result.account_key, qv_fake::default_account_key);
  EXPECT_EQ(result.data_key, qv_fake::default_data_key);
  EXPECT_EQ(result.after_activation_path, qv_fake::default_after_activation_path);
  const auto sent = fake.requests(operation::activate_with_token);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            "{\"client_version\":\"" + std::string(qv::version) +
                "\",\"computer\":{\"brand\":\"Contoso\",\"make\":\"x64-based PC\","
                "\"model\":\"Book 5\",\"platform_version\":\"10.0.22631\"},\"computer_name\":\"DESK-\xc3\xa9\","
                "\"os_id\":\"1\",\"os_username\":\"j.doe\",\"token\":\"tok-81f0c2\"}");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_TRUE(sent[0].form.empty());
}

TEST_F(SignInEndpoint, ReplyMembersAreReadByKind) {
  struct row {
    const char* body;
    bool parses;
    const char* data_key;
    const char* path;
  };
  const row rows[] = {
      {R"({"account_key":"k1"})", true, "", ""},
      {R"({"account_key":"k1","after_activation_path":7,"data_key":"d1"})", true, "d1", ""},
      {R"({"account_key":"k1","after_activation_path":"/go"})", true, "", "/go"},
      {R"({"account_key":"k1","data_key":5})", false, "", ""},
      {R"({"account_key":5})", false, "", ""},
      {R"({"data_key":"d1"})", false, "", ""},
      {R"(["k1"])", false, "", ""},
      // The token sign-in does not examine the error array.
      {R"({"account_key":"k1","c":[4,"bad"],"error":"Invalid key"})", true, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    fake.queue(operation::activate_with_token, reply::json(200, r.body));
    if (r.parses) {
      const auto result = API::activate_with_token("tok-81f0c2");
      EXPECT_EQ(result.account_key, "k1");
      EXPECT_EQ(result.data_key, r.data_key);
      EXPECT_EQ(result.after_activation_path, r.path);
    } else {
      EXPECT_EQ(failure<ParseError>([] { API::activate_with_token("tok-81f0c2"); }).message,
                get_text_for_key("status_error_invalid_response"));
    }
  }
  EXPECT_TRUE(qv_test::log_contains("[API::activate_with_token] Caught nlohmann::json::exception: "));
}

TEST_F(SignInEndpoint, ActivateMapsTheErrorArrayAndEveryFailureClass) {
  fake.queue(operation::perform_activate, reply::error_array(4, "bad key", "Invalid key"));
  EXPECT_EQ(failure<InvalidKey>([] { API::activate_silent(); }).message, "Invalid key");
  fake.queue(operation::perform_activate, reply::error_array(5, "2fa", "Second factor needed"));
  EXPECT_EQ(failure<TwoFactorRequired>([] { API::activate_silent(); }).message, "Second factor needed");
  fake.queue(operation::perform_activate, reply::error_array(2, "", "Account suspended"));
  EXPECT_EQ(failure<Exception>([] { API::activate_silent(); }).message, "Account suspended");
  fake.queue(operation::perform_activate, reply::json(500, R"({"account_key":"k"})"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([] { API::activate_silent(); }).http_code, 500);
  fake.queue(operation::perform_activate, reply::malformed_json());
  failure<ParseError>([] { API::activate_silent(); });
  EXPECT_TRUE(qv_test::log_contains("[API::perform_activate] Caught nlohmann::json::exception: "));
  fake.queue(operation::perform_activate, reply::reset());
  failure<CurlError>([] { API::activate_silent(); });
}

}  // namespace

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "network/api.h"
#include "network/exception.h"
#include "support/service_fixture.h"

namespace {

using namespace QVCore::Network;
using qv_fake::operation;
using qv_fake::reply;

class ApiConventions : public qv_test::service_test {};

TEST_F(ApiConventions, HostsAreTheSettingsAtEachCall) {
  config& settings = config::instance();
  settings.url.set("web.example");
  settings.api_url.set("");
  EXPECT_EQ(API::web_host(), "web.example");
  EXPECT_EQ(API::api_host(), "web.example");
  settings.api_url.set("api.example");
  EXPECT_EQ(API::api_host(), "api.example");
  EXPECT_EQ(API::web_host(), "web.example");
  EXPECT_EQ(API::bearer_value("d-1"), "Bearer: d-1");
}

TEST_F(ApiConventions, StatusMismatchLogsAndThrowsUnexpectedHttpCode) {
  config::instance().debug_log_level.set(LOG_ERRORS | LOG_NETWORK);
  network::response reply{"{\"c\":[4,\"bad key\"]}", 404, {}};
  try {
    API::validate_response_status_code(reply, 200);
    FAIL() << "no failure";
  } catch (const UnexpectedHTTPCode& e) {
    EXPECT_EQ(e.http_code, 404);
    EXPECT_EQ(e.message, get_text_for_key("status_error_invalid_response"));
  }
  const auto lines = qv_test::log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(
      ":130:[API::validate_response_status_code] Received incorrect HTTP status code. Got: 404Expected: 200"));
  EXPECT_TRUE(lines[1].ends_with(":128:\tHTTP_CODE: 404"));
  EXPECT_TRUE(lines[2].ends_with(":128:\tBODY: {\"c\":[4,\"bad key\"]}"));
  EXPECT_NO_THROW(API::validate_response_status_code(network::response{"", 201, {}}, 201));

  debug_log::truncate();
  EXPECT_THROW(API::validate_response_status_code(network::response{"account_key-SECRET", 500, {}}, 200, true),
               UnexpectedHTTPCode);
  EXPECT_FALSE(qv_test::log_contains("SECRET"));
}

TEST_F(ApiConventions, ErrorArray) {
  enum class outcome { none, exception, invalid_key, two_factor, json_error };
  struct row {
    const char* reply;
    outcome expected;
    std::string message;
  };
  const std::string invalid_code = format_text_for_key("status_error_invalid_qvcode", "7");
  const row rows[] = {
      {R"({"c":[4,"bad key"],"error":"Invalid key"})", outcome::invalid_key, "Invalid key"},
      {R"({"c":[5,"2fa"],"message":"Needs a second factor"})", outcome::two_factor, "Needs a second factor"},
      {R"({"c":[1,"x"],"error":"Service paused"})", outcome::exception, "Service paused"},
      {R"({"c":[3,"x"],"error":"e","message":"m"})", outcome::exception, "e"},
      {R"({"c":[7,"anything"]})", outcome::exception, invalid_code + " : No error message provided in QV response."},
      {R"({"c":[0,"ok"],"message":"fine"})", outcome::none, ""},
      {R"({"c":[0,"ok"],"message":12})", outcome::json_error, ""},
      {R"({"c":[4]})", outcome::none, ""},
      {R"({"c":"4"})", outcome::none, ""},
      {R"({"c":[-4,"x"],"error":"e"})", outcome::none, ""},
      {R"({"c":["4","x"],"error":"e"})", outcome::none, ""},
      {R"([4,"x"])", outcome::none, ""},
      {R"({"other":1})", outcome::none, ""},
  };
  for (const auto& r : rows) {
    outcome seen = outcome::none;
    std::string message;
    try {
      API::throw_exception_if_qv_error_present(nlohmann::json::parse(r.reply));
    } catch (const InvalidKey& e) {
      seen = outcome::invalid_key, message = e.message;
    } catch (const TwoFactorRequired& e) {
      seen = outcome::two_factor, message = e.message;
    } catch (const Exception& e) {
      seen = outcome::exception, message = e.message;
    } catch (const nlohmann::json::exception&) {
      seen = outcome::json_error;
    }
    EXPECT_EQ(seen, r.expected) << r.reply;
    EXPECT_EQ(message, r.message) << r.reply;
  }
}

TEST_F(ApiConventions, ErrorArrayLineShowsCodeAndCodeText) {
  config::instance().debug_log_level.set(LOG_NETWORK);
  EXPECT_THROW(
      API::throw_exception_if_qv_error_present(nlohmann::json::parse(R"({"c":[4,"bad key"],"error":"Invalid key"})")),
      InvalidKey);
  EXPECT_TRUE(qv_test::log_contains(":128:[API::throw_exception_if_qv_error_present] Invalid key [4, bad key]"));
}

TEST_F(ApiConventions, ReadReplyTurnsLibraryErrorsIntoParseErrors) {
  const auto read_account_key = [](const nlohmann::json& document) {
    (void)document.at("account_key").get<std::string>();
  };
  for (const char* body : {"not json", R"({"data_key":"x"})", R"({"account_key":5})", "[1,2]"}) {
    debug_log::truncate();
    EXPECT_THROW(
        API::read_reply(network::response{body, 200, {}}, "[API::perform_activate]", 386, true, read_account_key),
        ParseError)
        << body;
    EXPECT_TRUE(qv_test::log_contains(":386:[API::perform_activate] Caught nlohmann::json::exception: ")) << body;
  }
  // The error array is checked before the members are read.
  EXPECT_THROW(
      API::read_reply(network::response{R"({"c":[4,"k"],"error":"bad"})", 200, {}}, "[x]", 130, true, read_account_key),
      InvalidKey);
  // A reply that carries credentials logs the error's id, never its text.
  debug_log::truncate();
  EXPECT_THROW(API::read_reply(network::response{R"({"account_key":"SECRET-1)", 200, {}}, "[x]", 130, false,
                               read_account_key, true),
               ParseError);
  EXPECT_FALSE(qv_test::log_contains("SECRET"));
}

TEST_F(ApiConventions, AReplyNestedDeeperThanTheConfigurationBoundIsRefusedBeforeItIsRead) {
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  int reads = 0;
  const auto count_reads = [&](const nlohmann::json&) { ++reads; };
  API::read_reply(network::response{nested(API::max_reply_depth), 200, {}}, "[x]", 130, true, count_reads);
  EXPECT_EQ(reads, 1);
  EXPECT_THROW(API::read_reply(network::response{nested(API::max_reply_depth + 1), 200, {}}, "[API::get_config]", 130,
                               true, count_reads),
               ParseError);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(qv_test::log_contains(":130:[API::get_config] Refused a reply nested deeper than 512 levels"));
  EXPECT_EQ(API::max_reply_depth, DynamicStructure::max_json_depth);
}

TEST_F(ApiConventions, DownloadFileUsesTheWebHostAndExpects200) {
  config::instance().api_url.set("127.0.0.1:1");  // never used for downloads
  fake.queue(operation::download_file, reply::text(200, "installer bytes", "application/octet-stream"));
  const std::string target = box.root() + "/setup.exe";
  API::download_file("/installers/QuorvelSetup.exe", target);
  EXPECT_EQ(qv_test::read_file(target), "installer bytes");
  const auto sent = fake.requests(operation::download_file);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/installers/QuorvelSetup.exe");
  EXPECT_THAT(fake.violations(), testing::IsEmpty());

  fake.queue(operation::download_file, reply::text(404, "missing", "text/plain"));
  EXPECT_THROW(API::download_file("/installers/QuorvelSetup.exe", target), UnexpectedHTTPCode);
}

}  // namespace

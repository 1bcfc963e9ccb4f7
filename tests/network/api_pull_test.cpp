#include "network/api_pull.h"

#include "core/text_catalogue.h"
#include "network/api_fixture.h"

namespace {

using namespace qv_test::api_names;

class PullEndpoint : public qv_test::api_test {};

TEST_F(PullEndpoint, ReleasedVersionSendsTheEnvironmentAndReadsFourNumbers) {
  fake.queue(operation::get_released_client_version,
             reply::json(200, R"({"current_client_version":{"major":3,"minor":5,"revision":0.9,"build":12}})"));
  const auto version = API::get_released_client_version();
  EXPECT_EQ(version.major, 3);
  EXPECT_EQ(version.minor, 5);
  EXPECT_EQ(version.revision, 0);  // a fraction is cut off
  EXPECT_EQ(version.build, 12);
  const auto sent = fake.requests(operation::get_released_client_version);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field_names().back(), "environment");

  for (const char* body : {R"({"current_client_version":{"major":"3","minor":5,"revision":0,"build":1}})",
                           R"({"current_client_version":{"major":true,"minor":5,"revision":0,"build":1}})",
                           R"({"current_client_version":{"major":1e300,"minor":5,"revision":0,"build":1}})",
                           R"({"current_client_version":{"minor":5,"revision":0,"build":1}})", R"({"c":[0,""]})"}) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_released_client_version, reply::json(200, body));
    failure<ParseError>([] { API::get_released_client_version(); });
  }
  fake.queue(operation::get_released_client_version, reply::error_array(4, "bad key", "Invalid key"));
  EXPECT_EQ(failure<InvalidKey>([] { API::get_released_client_version(); }).message, "Invalid key");
}

TEST_F(PullEndpoint, BrowserSupportIsAGetWhoseWholeReplyBecomesAStructure) {
  const auto table = API::get_browser_support_list();
  ASSERT_EQ(table.GetType(), DynamicStructure::StructureType);
  EXPECT_EQ(table.GetMemberOrNil("chrome").GetMemberOrNil("process_name").AsString(), "chrome.exe");
  const auto sent = fake.requests(operation::get_browser_support_list);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].query, "os_id=1&browser_support_version=1");
  // The error array is not examined here.
  fake.queue(operation::get_browser_support_list, reply::error_array(4, "x", "y"));
  EXPECT_EQ(API::get_browser_support_list().GetType(), DynamicStructure::StructureType);
  // A document too deep for the client's structure is a reply it cannot read.
  fake.queue(operation::get_browser_support_list, reply::json(200, std::string(600, '[') + std::string(600, ']')));
  failure<ParseError>([] { API::get_browser_support_list(); });
  fake.queue(operation::get_browser_support_list, reply::malformed_json());
  failure<ParseError>([] { API::get_browser_support_list(); });
  EXPECT_TRUE(qv_test::log_contains("[API::get_browser_support_list] Caught nlohmann::json::exception: "));
}

TEST_F(PullEndpoint, MessagesAndConfigGoToTheApiHostWhenItIsSet) {
  API::get_messages();
  API::get_config();
  API::get_alerts();
  config::instance().api_url.set(fake.api_host());
  API::get_messages();
  API::get_config();
  API::get_alerts();
  std::vector<std::string> hosts;
  for (const auto& r : fake.requests()) hosts.push_back(r.path + " " + r.header("Host").value_or(""));
  const std::string ip = fake.host();
  const std::string named = fake.api_host();
  EXPECT_THAT(hosts, ElementsAre("/messages " + ip, "/config " + ip, "/api/alerts " + ip, "/messages " + named,
                                 "/config " + named, "/api/alerts " + ip));
}

// Deep enough to exhaust the stack of any walk that recursed over it.
std::string deeply_nested(std::size_t levels = 200'000) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST_F(PullEndpoint, StatesNestedTooDeeplyAreRefusedNotWalked) {
  const std::string state = R"({"state_type":1,"extra":)" + deeply_nested() + "}";
  fake.queue(operation::get_user_global_state, reply::json(200, "[" + state + "]"));
  failure<ParseError>([] { API::get_user_global_state(qv_test::test_data_key); });
  fake.queue(operation::get_messages, reply::json(200, R"({"messages":[],"global_state":[)" + state + "]}"));
  failure<ParseError>([] { API::get_messages(); });
  fake.queue(operation::get_messages, reply::json(200, R"({"messages":)" + deeply_nested() + "}"));
  failure<ParseError>([] { API::get_messages(); });
  EXPECT_TRUE(qv_test::log_contains("[API::get_user_global_state] Refused a reply nested deeper than 512 levels"));
  EXPECT_TRUE(qv_test::log_contains("[puller::get_messages] Refused a reply nested deeper than 512 levels"));
}

TEST_F(PullEndpoint, ADataKeyWithALineBreakSendsNothing) {
  const std::string injected = std::string(qv_test::test_data_key) + "\r\nX-Injected: yes";
  failure<Exception>([&] { API::get_user_global_state(injected); });
  failure<Exception>([&] { API::get_unread_web_notifications(injected); });
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(PullEndpoint, MessagesReplyTable) {
  fake.queue(operation::get_messages,
             reply::json(200, R"({"messages":[3,17.8,40],"global_state":[{"state_type":1,"expiration":99}]})"));
  const auto result = API::get_messages();
  EXPECT_THAT(result.messages, ElementsAre(3, 17, 40));
  EXPECT_EQ(result.global_state.state_type, 1);
  EXPECT_EQ(result.global_state.expiration, 99);

  for (const char* body :
       {R"({"messages":[]})", R"({"messages":[],"global_state":[]})", R"({"messages":[],"global_state":null})"}) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_messages, reply::json(200, body));
    EXPECT_EQ(API::get_messages().global_state.state_type, 0);
  }
  for (const char* body :
       {R"({"messages":{}})", R"({"messages":["3"]})", R"({})", R"({"messages":[],"global_state":{"state_type":1}})",
        R"({"messages":[],"global_state":[{"state_type":3}]})"}) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_messages, reply::json(200, body));
    failure<ParseError>([] { API::get_messages(); });
  }
  EXPECT_TRUE(qv_test::log_contains(
      "[puller::get_messages] Caught nlohmann::json::exception: [json.exception.type_error.302] type must be array, "
      "but is object"));
  fake.queue(operation::get_messages, reply::error_array(7, "x", ""));
  EXPECT_EQ(
      failure<Exception>([] { API::get_messages(); }).message,
      format_text_for_key("status_error_invalid_qvcode", "7") + " : " + "No error message provided in QV response.");
}

TEST_F(PullEndpoint, ConfigReturnsItsMemberOrNil) {
  fake.queue(operation::get_config, reply::json(200, R"({"config":{"scan_interval":"00:00:05"},"other":1})"));
  const auto settings = API::get_config();
  EXPECT_EQ(settings.GetMemberOrNil("scan_interval").AsString(), "00:00:05");
  EXPECT_EQ(settings.Size(), 1u);
  fake.queue(operation::get_config, reply::json(200, R"({"c":[0,""]})"));
  EXPECT_EQ(API::get_config().GetType(), DynamicStructure::NilType);
  fake.queue(operation::get_config, reply::json(403, R"({"config":{}})"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([] { API::get_config(); }).http_code, 403);
}

TEST_F(PullEndpoint, AConfigurationWithMirroredKeysNeverReachesTheLog) {
  const std::string key = "mirror-account-key-5f2c91";
  qv_test::note_secret(key);
  fake.queue(
      operation::get_config,
      reply::json(200, R"({"config":{"mirrored_accounts":[{"url":"m.quorvel.app","account_key":")" + key + R"("}]}})"));
  const auto settings = API::get_config();
  ASSERT_EQ(settings.GetMemberOrNil("mirrored_accounts").GetType(), DynamicStructure::ArrayType);
}

TEST_F(PullEndpoint, AlertTextsAreSplitAtTheirQuotedAddress) {
  struct row {
    const char* text;
    const char* message;
    const char* url;
  };
  const row rows[] = {
      {"Read this `https://quorvel.app/news` now", "Read this  now", "https://quorvel.app/news"},
      {"Two `quoted` words", "Two `quoted` words", ""},
      {"One ` quote https://x.y", "One ` quote https://x.y", ""},
      {"`a://b`", "", "a://b"},
      {"://", "://", ""},
      {"x``://", "x://", ""},  // adjacent quotes: an empty address, cut out
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const auto a = API::split_alert_text(r.text);
    EXPECT_EQ(a.message, r.message);
    EXPECT_EQ(a.url, r.url);
  }
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":["Plain","See `https://q.app/x`!"],"n":1})"));
  const auto alerts = API::get_alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].message, "Plain");
  EXPECT_EQ(alerts[1].message, "See !");
  EXPECT_EQ(alerts[1].url, "https://q.app/x");
  EXPECT_TRUE(qv_test::log_contains("[API::get_alerts] Final Alert message: See ! url: https://q.app/x"));
  for (const char* body : {R"({"alerts":{}})", R"({"alerts":[1]})", R"({})"}) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_alerts, reply::json(200, body));
    failure<ParseError>([] { API::get_alerts(); });
  }
}

TEST_F(PullEndpoint, NotificationsReadEachElementAndMeetingsNeedAllThreeParts) {
  fake.queue(operation::get_unread_web_notifications, reply::json(200, R"([
      {"id":12,"expires_at":"2024-06-01T12:00:00Z","content":{"subject":"Standup","body":"Now","icon":"meeting",
       "data":{"meeting_url":"https://meet.example/1"}}},
      {"id":13,"expires_at":"","content":{"subject":"S2","body":"B2","icon":"meeting",
       "data":{"meeting_url":"https://meet.example/2"}}},
      {"id":14.0,"expires_at":"2024","content":{"subject":"S3","body":"B3","icon":"Meeting",
       "data":{"meeting_url":"https://meet.example/3"}}},
      {"id":18446744073709551615,"content":{"subject":"S4","body":"B4","data":[]}}])"));
  const auto all = API::get_unread_web_notifications(qv_test::test_data_key);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].subject, "Standup");
  EXPECT_EQ(all[0].body, "Now");
  EXPECT_EQ(all[0].id, 12u);
  ASSERT_TRUE(all[0].meeting);
  EXPECT_EQ(all[0].meeting->first, "2024-06-01T12:00:00Z");
  EXPECT_EQ(all[0].meeting->second, "https://meet.example/1");
  EXPECT_FALSE(all[1].meeting);
  EXPECT_EQ(all[2].id, 14u);
  EXPECT_FALSE(all[2].meeting);
  EXPECT_EQ(all[3].id, 18446744073709551615u);
  EXPECT_TRUE(
      qv_test::log_contains("[QVALERT] NetworkAPI::get_unread_web_notification() has added to notifications(1) "
                            "\"Standup\""));
  EXPECT_TRUE(qv_test::log_contains("[QVALERT] NetworkAPI::get_unread_web_notification() notifications size: 4"));

  // An object's members are taken in name order; null holds none.
  fake.queue(operation::get_unread_web_notifications,
             reply::json(200, R"({"b":{"id":2,"content":{"subject":"second","body":""}},
                                  "a":{"id":1,"content":{"subject":"first","body":""}}})"));
  const auto by_name = API::get_unread_web_notifications(qv_test::test_data_key);
  ASSERT_EQ(by_name.size(), 2u);
  EXPECT_EQ(by_name[0].subject, "first");
  fake.queue(operation::get_unread_web_notifications, reply::json(200, "null"));
  EXPECT_TRUE(API::get_unread_web_notifications(qv_test::test_data_key).empty());
}

TEST_F(PullEndpoint, ANotificationWhoseIdIsNoNonNegativeIntegerIsLeftOutAlone) {
  for (const char* id : {R"("id":12.7,)", R"("id":-1,)", R"("id":"12",)", R"("id":null,)", R"("id":1e30,)",
                         R"("id":true,)", R"("id":[3],)", ""}) {
    SCOPED_TRACE(id);
    fake.queue(
        operation::get_unread_web_notifications,
        reply::json(
            200, std::string(R"([{"id":1,"content":{"subject":"first","body":""}},{)") + id +
                     R"("content":{"subject":"bad","body":"b"}},{"id":3,"content":{"subject":"third","body":""}}])"));
    const auto shown = API::get_unread_web_notifications(qv_test::test_data_key);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].subject, "first");
    EXPECT_EQ(shown[1].subject, "third");
    EXPECT_EQ(shown[1].id, 3u);
  }
  EXPECT_TRUE(qv_test::log_contains(
      ":130:[API:get_web_notifications] skipped a notification whose id is not a whole non-negative number: 12.7"));
  EXPECT_TRUE(qv_test::log_contains("whole non-negative number: string"));
  EXPECT_TRUE(qv_test::log_contains("whole non-negative number: none"));
  EXPECT_TRUE(qv_test::log_contains("[QVALERT] NetworkAPI::get_unread_web_notification() notifications size: 2"));

  // Any other fault of an element still fails the whole reply.
  for (const char* element : {R"({"id":1})", R"({"id":1,"content":{"body":""}})",
                              R"({"id":1,"content":{"subject":""}})", R"(5)", R"([{"id":1}])"}) {
    SCOPED_TRACE(element);
    fake.queue(operation::get_unread_web_notifications, reply::json(200, std::string("[") + element + "]"));
    failure<ParseError>([] { API::get_unread_web_notifications(qv_test::test_data_key); });
  }
  EXPECT_TRUE(qv_test::log_contains("[API:get_web_notifications] Caught nlohmann::json::exception: "));
}

TEST_F(PullEndpoint, ANotificationReplyIsLoggedBeforeItsStatusIsChecked) {
  fake.queue(operation::get_unread_web_notifications, reply::json(502, R"({"why":"upstream down"})"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([] { API::get_unread_web_notifications(qv_test::test_data_key); }).http_code,
            502);
  EXPECT_TRUE(
      qv_test::log_contains("[QVALERT] NetworkAPI::get_unread_web_notification() is getting response of 23 bytes from "
                            "server request \"/api/resource/web_notifications?filter=unread\""));
  const auto sent = fake.requests(operation::get_unread_web_notifications);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "filter=unread");
}

}  // namespace

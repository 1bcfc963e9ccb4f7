#include "network/api_push.h"

#include "core/filesystem.h"
#include "core/paths.h"
#include "network/api_fixture.h"

namespace {

using namespace qv_test::api_names;

class PushEndpoint : public qv_test::api_test {
 protected:
  // An activity file in the data folder's activities folder.
  std::string activity_file(const std::string& name, const std::string& bytes) {
    const std::string folder = box.root() + "/activities";
    qv::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    qv_test::write_file(path, bytes);
    return path;
  }
};

TEST_F(PushEndpoint, TimeZoneEventBodyIsExactWithAFloatingStartTime) {
  API::upload_tz_event(qv_test::test_data_key, {"W. Europe Standard Time", 1717243200.0});
  API::upload_tz_event(qv_test::test_data_key, {"UTC", 1717243200.25});
  const auto sent = fake.requests(operation::upload_tz_event);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body,
            R"({"user_client_event":{"details":{"timezone":"W. Europe Standard Time","timezone_format":"windows"},)"
            R"("event_description":"timezone_update","start_time":1717243200.0}})");
  EXPECT_EQ(sent[1].body, R"({"user_client_event":{"details":{"timezone":"UTC","timezone_format":"windows"},)"
                          R"("event_description":"timezone_update","start_time":1717243200.25}})");
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer: ") + qv_test::test_data_key);
  EXPECT_TRUE(qv_test::log_contains("[API:upload_tz_event]"));
}

TEST_F(PushEndpoint, ClientEventCarriesItsDetailsAndNeeds201) {
  API::upload_client_event(qv_test::test_data_key, "focus_started", 1717243200.0,
                           json{{"z", 1}, {"a", {true, nullptr}}});
  const auto sent = fake.requests(operation::upload_client_event);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"user_client_event":{"details":{"a":[true,null],"z":1},"event_description":"focus_started",)"
            R"("start_time":1717243200.0}})");
  EXPECT_TRUE(qv_test::log_contains("[API:upload_client_event] focus_started"));

  fake.queue(operation::upload_client_event, reply::json(200, "{}"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([] {
              API::upload_client_event(qv_test::test_data_key, "x", 1.0, nullptr);
            }).http_code,
            200);
  fake.queue(operation::upload_tz_event, reply::json(200, "{}"));
  failure<UnexpectedHTTPCode>([] { API::upload_tz_event(qv_test::test_data_key, {"UTC", 1.0}); });
  // Details that are not UTF-8 cannot be written; nothing is sent.
  const auto before = fake.requests().size();
  failure<ParseError>([] { API::upload_client_event(qv_test::test_data_key, "x", 1.0, json("\xff")); });
  EXPECT_EQ(fake.requests().size(), before);
  EXPECT_TRUE(qv_test::log_contains("[API::upload_client_event] Caught nlohmann::json::exception: "));
}

TEST_F(PushEndpoint, StrictFocusSettingTakesAny2xx) {
  API::set_allow_fs_escape(qv_test::test_data_key, true);
  fake.queue(operation::set_allow_fs_escape, reply::text(204, ""));
  API::set_allow_fs_escape(qv_test::test_data_key, false);
  const auto sent = fake.requests(operation::set_allow_fs_escape);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, R"({"setting_id":600,"setting_value":true})");
  EXPECT_EQ(sent[1].body, R"({"setting_id":600,"setting_value":false})");
  EXPECT_TRUE(qv_test::log_contains("[API:set_allow_fs_escape] false"));

  for (int status : {409, 300, 500}) {
    SCOPED_TRACE(status);
    fake.queue(operation::set_allow_fs_escape, reply::json(status, R"({"error":"locked"})"));
    EXPECT_EQ(failure<UnexpectedHTTPCode>([] { API::set_allow_fs_escape(qv_test::test_data_key, true); }).http_code,
              status);
  }
  EXPECT_TRUE(qv_test::log_contains("[API::set_allow_fs_escape] HTTP_CODE: 409 BODY: {\"error\":\"locked\"}"));
}

TEST_F(PushEndpoint, DebugLogIsSentAsAFormField) {
  API::upload_debug_log("line one\nline two\n");
  const auto sent = fake.requests(operation::upload_debug_log);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field_names().back(), "debug_log");
  EXPECT_EQ(sent[0].field("debug_log")->value, "line one\nline two\n");
  fake.queue(operation::upload_debug_log, reply::json(201, "{}"));
  failure<UnexpectedHTTPCode>([] { API::upload_debug_log("x"); });
}

TEST_F(PushEndpoint, ActivityFileNameUuidAndGzipFlag) {
  struct row {
    const char* name;
    const char* uuid;
    const char* gz;
  };
  const row rows[] = {
      {"0f3c.qvg", "0f3c", "1"}, {"0f3c.qvc", "0f3c", "0"},
      {"0f3c", "0f3c", "0"},     {"a.qvc.qvg", "a", "0"},  // cut at ".qvc" first, which takes ".qvg" with it
      {"b.qvg.x", "b", "1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fake.clear_records();
    const std::string bytes = std::string("\x1f\x8b\x08\x00", 4) + r.name + std::string(1, '\0') + "end";
    API::upload_activity_log(activity_file(r.name, bytes), fake.host(), "acct-3f9a1c");
    const auto sent = fake.requests(operation::upload_activity_log);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].field_names(), ElementsAre("account_key", "computer_name", "os_username", "client_version",
                                                   "os_id", "data_version", "gz", "file", "file_uuid"));
    EXPECT_EQ(sent[0].field("file")->file_name, r.name);  // never the local path
    EXPECT_EQ(sent[0].field("file")->content_type, "application/octet-stream");
    EXPECT_EQ(sent[0].field("file")->value, bytes);
    EXPECT_EQ(sent[0].field("file_uuid")->value, r.uuid);
    EXPECT_EQ(sent[0].field("gz")->value, r.gz);
  }
}

TEST_F(PushEndpoint, ActivityFileNameIsTakenAfterEitherSeparator) {
  // The client's own paths use '/', Windows' paths backslashes.
  API::upload_activity_log(activity_file("7d1e.qvg", "x"), fake.host(), "acct-3f9a1c");
  qv::filesystem::create_directories(box.root() + "/activities/j.doe");
  qv_test::write_file(box.root() + "/activities/j.doe/8e2f.qvc", "y");
  API::upload_activity_log(box.root() + "\\activities\\j.doe\\8e2f.qvc", fake.host(), "acct-3f9a1c");
  const auto sent = fake.requests(operation::upload_activity_log);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].field("file")->file_name, "7d1e.qvg");
  EXPECT_EQ(sent[0].field("file_uuid")->value, "7d1e");
  EXPECT_EQ(sent[1].field("file")->file_name, "8e2f.qvc");
  EXPECT_EQ(sent[1].field("file_uuid")->value, "8e2f");
  EXPECT_TRUE(qv_test::log_contains("[API:upload_activity_log] filename: 7d1e.qvg"));
  EXPECT_TRUE(qv_test::log_contains("[qv_api::upload_activity_log] UUID: 7d1e"));
}

TEST_F(PushEndpoint, ActivityUploadGoesToTheGivenHostWithTheGivenKey) {
  config::instance().url.set("unused.invalid");
  const std::string path = activity_file("m1.qvc", "a,b\n");
  API::upload_activity_log(path, fake.api_host(), "acct-mirror-2");
  extra_secrets.push_back("acct-mirror-2");
  const auto sent = fake.requests(operation::upload_activity_log);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Host"), fake.api_host());
  EXPECT_EQ(sent[0].field("account_key")->value, "acct-mirror-2");
}

TEST_F(PushEndpoint, AnUnreadableFileFailsWithoutARequest) {
  const std::string missing = box.root() + "/activities/gone.qvg";
  EXPECT_FALSE(
      failure<Exception>([&] { API::upload_activity_log(missing, fake.host(), "acct-3f9a1c"); }).message.empty());
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  // An empty file is still sent: it is not an unreadable one.
  API::upload_activity_log(activity_file("e.qvc", ""), fake.host(), "acct-3f9a1c");
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);
}

TEST_F(PushEndpoint, ActivityUploadExaminesTheErrorArray) {
  const std::string path = activity_file("k.qvg", "x");
  fake.queue(operation::upload_activity_log, reply::error_array(4, "bad key", "Invalid key"));
  EXPECT_EQ(failure<InvalidKey>([&] { API::upload_activity_log(path, fake.host(), "acct-3f9a1c"); }).message,
            "Invalid key");
  fake.queue(operation::upload_activity_log, reply::malformed_json());
  failure<ParseError>([&] { API::upload_activity_log(path, fake.host(), "acct-3f9a1c"); });
  EXPECT_TRUE(qv_test::log_contains("[API::upload_activity_log] Caught nlohmann::json::exception: "));
  fake.queue(operation::upload_activity_log, reply::json(500, R"({"c":[0,""]})"));
  failure<UnexpectedHTTPCode>([&] { API::upload_activity_log(path, fake.host(), "acct-3f9a1c"); });
}

}  // namespace

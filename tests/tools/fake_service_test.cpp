#include "fake_service/fake_service.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "core/version.h"
#include "support/sandbox.h"
#include "well_formed.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using qv_fake_test::perform;
using qv_fake_test::well_formed;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class fake_service_test : public qv_test::sandboxed_test {
 protected:
  qv_fake::service fake{box.root() + "/fake"};
};

struct default_case {
  operation op;
  long status;
  const char* body_member;  // a member the default JSON reply has; "" for other bodies
};

TEST_F(fake_service_test, answers_each_well_formed_request_with_a_valid_default_reply_over_verified_https) {
  const default_case cases[] = {
      {operation::download_file, 200, ""},
      {operation::perform_activate, 200, "account_key"},
      {operation::activate_with_token, 200, "after_activation_path"},
      {operation::get_released_client_version, 200, "current_client_version"},
      {operation::get_browser_support_list, 200, "chrome"},
      {operation::get_messages, 200, "messages"},
      {operation::get_config, 200, "config"},
      {operation::get_alerts, 200, "alerts"},
      {operation::get_unread_web_notifications, 200, ""},
      {operation::get_user_global_state, 200, ""},
      {operation::upload_tz_event, 201, ""},
      {operation::upload_client_event, 201, ""},
      {operation::set_allow_fs_escape, 200, ""},
      {operation::upload_debug_log, 200, ""},
      {operation::upload_activity_log, 200, "c"},
      {operation::get_blocked_list, 200, "block_list"},
      {operation::post_webview_ajax_request, 201, ""},
      {operation::cache_qvx_assistant_html, 200, ""},
      {operation::test_connection, 200, ""},
      {operation::connectivity_probe, 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(qv_fake::name_of(c.op)));
    const auto result = perform(well_formed(c.op, fake));
    ASSERT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.status, c.status) << result.body;
    if (*c.body_member != '\0') {
      const auto body = nlohmann::json::parse(result.body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << result.body;
      EXPECT_TRUE(body.contains(c.body_member)) << result.body;
    }
    ASSERT_EQ(fake.request_count(c.op), 1u);
    EXPECT_THAT(fake.requests(c.op).front().violations, IsEmpty());
  }
  EXPECT_THAT(fake.violations(), IsEmpty());
  EXPECT_EQ(perform(well_formed(operation::cache_qvx_assistant_html, fake)).body, qv_fake::default_page);
}

TEST_F(fake_service_test, the_certificate_names_localhost_too_and_is_refused_without_the_test_authority) {
  auto by_name = well_formed(operation::get_messages, fake);
  by_name.url = "https://" + fake.api_host() + "/messages";
  ASSERT_EQ(perform(by_name).code, CURLE_OK);
  EXPECT_EQ(fake.requests().back().header("Host"), fake.api_host());

  auto untrusting = well_formed(operation::get_messages, fake);
  untrusting.ca_file.clear();
  EXPECT_EQ(perform(untrusting).code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_TRUE(qv_fake_test::eventually([&] { return fake.handshake_failures() == 1; }));
  EXPECT_EQ(fake.request_count(operation::get_messages), 1u);
}

TEST_F(fake_service_test, records_headers_fields_file_part_and_raw_body_in_arrival_order) {
  const auto before = std::chrono::system_clock::now();
  ASSERT_EQ(perform(well_formed(operation::upload_activity_log, fake)).code, CURLE_OK);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests.front();
  EXPECT_EQ(r.op, operation::upload_activity_log);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/collect");
  EXPECT_EQ(r.query, "");
  EXPECT_GE(r.time, before);
  EXPECT_LE(r.time, std::chrono::system_clock::now());

  ASSERT_GE(r.headers.size(), 3u);
  EXPECT_THAT(r.headers.front(), Pair("Host", fake.host()));
  EXPECT_EQ(r.header("user-agent"), std::string("Quorvel Client v") + qv::version);
  EXPECT_EQ(r.header("Accept"), "application/json");

  EXPECT_THAT(r.field_names(), ElementsAre("account_key", "computer_name", "os_username", "client_version", "os_id",
                                           "data_version", "gz", "file", "file_uuid"));
  EXPECT_EQ(r.field("account_key")->value, "account-123");
  EXPECT_FALSE(r.field("gz")->file_name.has_value());
  const auto* file = r.field("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->file_name, "0f3c.qvg");
  EXPECT_EQ(file->value, std::string("\x1f\x8b\x08\0\0binary", 10));
  // The raw body is the multipart text itself, zero bytes included.
  EXPECT_NE(r.body.find(std::string("\x1f\x8b\x08\0\0binary", 10)), std::string::npos);
  EXPECT_NE(r.body.find("name=\"file_uuid\""), std::string::npos);
  EXPECT_EQ(std::to_string(r.body.size()), r.header("Content-Length"));
}

TEST_F(fake_service_test, keeps_header_order_as_sent_whatever_the_names) {
  // The page request sends Accept before the bearer, the pulls the other way.
  ASSERT_EQ(perform(well_formed(operation::post_webview_ajax_request, fake)).code, CURLE_OK);
  ASSERT_EQ(perform(well_formed(operation::get_user_global_state, fake)).code, CURLE_OK);
  const auto names_of = [](const qv_fake::recorded_request& r) {
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) {
      if (name == "Accept" || name == "Authorization" || name == "Content-Type") names.push_back(name);
    }
    return names;
  };
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(names_of(requests[0]), ElementsAre("Accept", "Authorization", "Content-Type"));
  EXPECT_THAT(names_of(requests[1]), ElementsAre("Authorization", "Accept", "Content-Type"));
  EXPECT_EQ(requests[0].body, R"({"minutes":25,"name":"Deep work"})");
  EXPECT_EQ(requests[0].path, "/api/resource/focus_sessions");
}

TEST_F(fake_service_test, plays_queued_replies_in_order_then_the_standing_one_then_the_default) {
  fake.queue(operation::get_messages, reply::json(503, R"({"down":true})"));
  fake.queue(operation::get_messages, reply::error_array(4, "bad key", "Invalid key"));
  fake.set_standing(operation::get_messages,
                    reply::text(418, "teapot").with_header("Set-Cookie", "a=1").with_header("Set-Cookie", "a=2"));
  const auto messages = well_formed(operation::get_messages, fake);

  auto first = perform(messages);
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.body, R"({"down":true})");
  // Another operation is not affected by the script.
  EXPECT_EQ(perform(well_formed(operation::get_config, fake)).status, 200);
  auto second = perform(messages);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, R"({"c":[4,"bad key"],"error":"Invalid key"})");
  for (int i = 0; i < 2; ++i) {
    auto standing = perform(messages);
    EXPECT_EQ(standing.status, 418);
    EXPECT_EQ(standing.body, "teapot");
    std::vector<std::string> cookies;
    for (const auto& line : standing.header_lines) {
      if (line.rfind("Set-Cookie: ", 0) == 0) cookies.push_back(line);
    }
    EXPECT_THAT(cookies, ElementsAre("Set-Cookie: a=1", "Set-Cookie: a=2"));
  }
  fake.clear_standing(operation::get_messages);
  EXPECT_EQ(perform(messages).body, R"({"global_state":[],"messages":[]})");
  EXPECT_EQ(fake.request_count(operation::get_messages), 5u);
}

TEST(fake_service_reply, error_arrays_carry_the_message_under_the_member_asked_for) {
  EXPECT_EQ(reply::error_array(7, "x", "").body, R"({"c":[7,"x"]})");
  EXPECT_EQ(reply::error_array(1, "", "Try later", "message").body, R"({"c":[1,""],"message":"Try later"})");
  EXPECT_EQ(reply::error_array(5, "2fa", "Code needed", "error", 500).status, 500);
}

TEST_F(fake_service_test, serves_malformed_and_oversized_json_bodies) {
  fake.queue(operation::get_alerts, reply::malformed_json());
  constexpr std::size_t big = 3 * 1024 * 1024 + 5;
  fake.queue(operation::get_alerts, reply::oversized_json(big));
  const auto alerts = well_formed(operation::get_alerts, fake);

  const auto malformed = perform(alerts);
  EXPECT_EQ(malformed.status, 200);
  EXPECT_FALSE(malformed.body.empty());
  EXPECT_TRUE(nlohmann::json::parse(malformed.body, nullptr, false).is_discarded());

  const auto oversized = perform(alerts);
  ASSERT_EQ(oversized.code, CURLE_OK);
  EXPECT_EQ(oversized.body.size(), big);
  EXPECT_TRUE(nlohmann::json::parse(oversized.body, nullptr, false).is_object());
}

TEST_F(fake_service_test, generates_large_bodies_with_a_length_or_in_chunks) {
  constexpr std::size_t size = 5 * 1024 * 1024 + 3;
  const auto download = well_formed(operation::download_file, fake);
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked);
    fake.queue(operation::download_file, reply::generated(200, size, "text/html", chunked));
    const auto got = perform(download);
    ASSERT_EQ(got.code, CURLE_OK);
    EXPECT_EQ(got.body.size(), size);
    EXPECT_EQ(got.body.substr(0, 16), "generated reply ");
    bool announced = false, in_chunks = false;
    for (const auto& line : got.header_lines) {
      announced |= line.rfind("Content-Length: ", 0) == 0;
      in_chunks |= line == "Transfer-Encoding: chunked";
    }
    EXPECT_EQ(announced, !chunked);
    EXPECT_EQ(in_chunks, chunked);
  }
}

TEST_F(fake_service_test, default_block_list_reply_follows_the_action) {
  const auto parsed = [](const qv_fake_test::outcome& o) { return nlohmann::json::parse(o.body); };
  EXPECT_EQ(parsed(perform(well_formed(operation::get_blocked_list, fake)))["blocking_enabled"], true);
  auto list_only = well_formed(operation::get_blocked_list, fake);
  list_only.fields = qv_fake_test::standard_fields();
  list_only.fields.emplace_back("list_only", "true");
  const auto reply = parsed(perform(list_only));
  EXPECT_EQ(reply["blocking_enabled"], false);
  EXPECT_TRUE(reply["user_global_state"].is_null());
  EXPECT_THAT(fake.violations(), IsEmpty());
}

}  // namespace

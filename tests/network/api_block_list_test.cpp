#include "network/api_block_list.h"

#include "network/api_fixture.h"

namespace {

using namespace qv_test::api_names;

class BlockListEndpoint : public qv_test::api_test {
 protected:
  // The fields after the six standard ones.
  std::vector<std::pair<std::string, std::string>> sent_fields() {
    const auto sent = fake.requests(operation::get_blocked_list);
    std::vector<std::pair<std::string, std::string>> fields;
    if (sent.empty()) return fields;
    for (size_t i = 6; i < sent.back().form.size(); ++i)
      fields.emplace_back(sent.back().form[i].name, sent.back().form[i].value);
    return fields;
  }
  using field = std::pair<std::string, std::string>;
};

TEST_F(BlockListEndpoint, FocusSendsItsLengthAndTheOptionsOfTheRightKind) {
  const json options = {{"is_timer", false},
                        {"task_id", 17},
                        {"v2_project_id", 3.5},
                        {"focus_session_name", "Deep work"},
                        {"duration_unit", 5},
                        {"focus_session_sentiment", "4"},
                        {"focus_session_apps_sites", true}};
  API::get_blocked_list(true, 25, options, true, false);
  EXPECT_THAT(sent_fields(),
              ElementsAre(field{"focus", "true"}, field{"duration", "25"}, field{"focus_session_apps_sites", "1"},
                          field{"focus_session_name", "Deep work"}, field{"task_id", "17"}, field{"is_timer", "0"}));
}

TEST_F(BlockListEndpoint, EverySessionOptionGoesOutUnderItsOwnNameInTheServicesOrder) {
  // Members in another order than the service's, to show the form keeps its own.
  const json options = {{"task_id", 17},
                        {"is_timer", true},
                        {"v2_project_id", 42},
                        {"duration_unit", "seconds"},
                        {"focus_session_sentiment_set", "default"},
                        {"focus_session_sentiment", -2},
                        {"focus_session_name", "Deep work"},
                        {"focus_session_block_apps_sites", false},
                        {"focus_session_block_comms", true},
                        {"focus_session_apps_sites", false},
                        {"not_an_option", "x"}};
  API::get_blocked_list(true, 25, options, false, false);
  EXPECT_THAT(sent_fields(),
              ElementsAre(field{"focus", "true"}, field{"duration", "25"}, field{"focus_session_apps_sites", "0"},
                          field{"focus_session_block_comms", "1"}, field{"focus_session_block_apps_sites", "0"},
                          field{"focus_session_name", "Deep work"}, field{"focus_session_sentiment", "-2"},
                          field{"focus_session_sentiment_set", "default"}, field{"duration_unit", "seconds"},
                          field{"v2_project_id", "42"}, field{"task_id", "17"}, field{"is_timer", "1"}));

  // Each of the wrong kind is left out.
  const json wrong = {{"focus_session_apps_sites", 1},
                      {"focus_session_block_comms", "true"},
                      {"focus_session_block_apps_sites", nullptr},
                      {"focus_session_name", 7},
                      {"focus_session_sentiment", 2.5},
                      {"focus_session_sentiment_set", false},
                      {"duration_unit", json::array()},
                      {"v2_project_id", "42"},
                      {"task_id", json::object()},
                      {"is_timer", 0}};
  API::get_blocked_list(false, 0, wrong, true, false);
  EXPECT_THAT(sent_fields(), ElementsAre(field{"end_focus", "true"}));
}

TEST_F(BlockListEndpoint, EachActionAndNone) {
  API::get_blocked_list(false, 0, json::object(), true, true);
  EXPECT_THAT(sent_fields(), ElementsAre(field{"end_focus", "true"}));
  API::get_blocked_list(false, 0, nullptr, false, true);
  EXPECT_THAT(sent_fields(), ElementsAre(field{"list_only", "true"}));
  API::get_blocked_list(false, 0, 42, false, true);  // options that are no object add nothing
  EXPECT_THAT(sent_fields(), ElementsAre(field{"list_only", "true"}));

  EXPECT_EQ(failure<Exception>([] { API::get_blocked_list(false, 25, json::object(), false, false); }).message,
            "Param Error");
  EXPECT_EQ(fake.request_count(operation::get_blocked_list), 3u);
}

TEST_F(BlockListEndpoint, ReplyIsReadIntoTheResult) {
  fake.queue(operation::get_blocked_list,
             reply::json(200, R"({"blocking_enabled":true,"block_apps":true,"block_list":["a.com","slack"],
                                  "extended_domain_list":["b.a.com"],
                                  "user_global_state":{"state_type":1,"start_time_epoch":100,"expiration":1600}})"));
  const auto result = API::get_blocked_list(true, 25, nullptr, false, false);
  EXPECT_TRUE(result.blocking_enabled);
  EXPECT_TRUE(result.block_apps);
  EXPECT_THAT(result.block_list, ElementsAre("a.com", "slack"));
  EXPECT_THAT(result.extended_domain_list, ElementsAre("b.a.com"));
  EXPECT_EQ(result.user_global_state.state_type, 1);
  EXPECT_EQ(result.user_global_state.expiration, 1600);

  fake.queue(
      operation::get_blocked_list,
      reply::json(200, R"({"blocking_enabled":false,"block_apps":"yes","block_list":[],"extended_domain_list":[]})"));
  const auto plain = API::get_blocked_list(false, 0, nullptr, false, true);
  EXPECT_FALSE(plain.block_apps);
  EXPECT_EQ(plain.user_global_state.state_type, 0);
}

TEST_F(BlockListEndpoint, RepliesOfTheWrongShapeFail) {
  for (
      const char* body : {
          R"({"block_list":[],"extended_domain_list":[]})",
          R"({"blocking_enabled":1,"block_list":[],"extended_domain_list":[]})",
          R"({"blocking_enabled":true,"extended_domain_list":[]})",
          R"({"blocking_enabled":true,"block_list":"a.com","extended_domain_list":[]})",
          R"({"blocking_enabled":true,"block_list":[1],"extended_domain_list":[]})",
          R"({"blocking_enabled":true,"block_list":[],"extended_domain_list":{}})",
          R"({"blocking_enabled":true,"block_list":[],"extended_domain_list":[],"user_global_state":{"state_type":9}})",
      }) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_blocked_list, reply::json(200, body));
    failure<ParseError>([] { API::get_blocked_list(false, 0, nullptr, false, true); });
  }
  EXPECT_TRUE(qv_test::log_contains("[API::get_blocked_list] Caught nlohmann::json::exception: "));
  fake.queue(operation::get_blocked_list, reply::error_array(4, "bad key", "Invalid key"));
  failure<InvalidKey>([] { API::get_blocked_list(false, 0, nullptr, false, true); });
  fake.queue(operation::get_blocked_list, reply::json(201, "{}"));
  failure<UnexpectedHTTPCode>([] { API::get_blocked_list(false, 0, nullptr, false, true); });
}

TEST_F(BlockListEndpoint, RepliesNestedTooDeeplyAreRefusedNotWalked) {
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  fake.queue(operation::get_blocked_list,
             reply::json(200, R"({"blocking_enabled":true,"block_list":[],"extended_domain_list":[],)"
                              R"("user_global_state":{"state_type":2,"extra":)" +
                                  deep + "}}"));
  failure<ParseError>([] { API::get_blocked_list(false, 0, nullptr, false, true); });
  fake.queue(operation::post_webview_ajax_request, reply::json(201, R"({"items":)" + deep + "}"));
  failure<ParseError>([] { API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/goals", {}); });
  EXPECT_TRUE(qv_test::log_contains("[API::get_blocked_list] Refused a reply nested deeper than 512 levels"));
}

TEST_F(BlockListEndpoint, PageRequestBodiesNestedTooDeeplyAreRefusedBeforeTheyAreWrittenOut) {
  json body = 1;
  for (int i = 0; i < 100'000; ++i) body = json::array({std::move(body)});
  failure<ParseError>([&] { API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/goals", body); });
  EXPECT_EQ(fake.request_count(operation::post_webview_ajax_request), 0u);
  EXPECT_TRUE(qv_test::log_contains("[API::post_webview_ajax_request] Refused a body nested deeper than 512 levels"));
  // At the bound it goes.
  body = 1;
  for (int i = 0; i < 512; ++i) body = json::array({std::move(body)});
  API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/goals", body);
  EXPECT_EQ(fake.request_count(operation::post_webview_ajax_request), 1u);
}

TEST_F(BlockListEndpoint, PageRequestForwardsTheBodyAndReturnsTheReply) {
  fake.queue(operation::post_webview_ajax_request, reply::json(201, R"({"ok":true,"items":[1,2]})"));
  const json answer = API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/goals?x=1",
                                                     json{{"b", 2}, {"a", "\xc3\xa9"}});
  EXPECT_EQ(answer.dump(), R"({"items":[1,2],"ok":true})");
  const auto sent = fake.requests(operation::post_webview_ajax_request);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/resource/goals?x=1");
  EXPECT_EQ(sent[0].body, "{\"a\":\"\xc3\xa9\",\"b\":2}");
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer: ") + qv_test::test_data_key);
  EXPECT_TRUE(qv_test::log_contains("[API:post_webview_ajax_request]"));
}

TEST_F(BlockListEndpoint, PageRequestFailures) {
  for (const char* path : {"api/x", "", "https://elsewhere.example/x"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(failure<Exception>([&] {
                API::post_webview_ajax_request(qv_test::test_data_key, path, json::object());
              }).message,
              "Param Error");
  }
  EXPECT_EQ(fake.request_count(operation::post_webview_ajax_request), 0u);
  fake.queue(operation::post_webview_ajax_request, reply::json(200, "{}"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([] {
              API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/p", {});
            }).http_code,
            200);
  fake.queue(operation::post_webview_ajax_request, reply::error_array(3, "", "Not allowed", "message", 201));
  EXPECT_EQ(
      failure<Exception>([] { API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/p", {}); }).message,
      "Not allowed");
  fake.queue(operation::post_webview_ajax_request, reply::malformed_json(201));
  failure<ParseError>([] { API::post_webview_ajax_request(qv_test::test_data_key, "/api/resource/p", {}); });
  EXPECT_TRUE(qv_test::log_contains("[API::post_webview_ajax_request] Caught nlohmann::json::exception: "));
}

TEST_F(BlockListEndpoint, AssistantPageIsDownloadedIntoTheFile) {
  const std::string page = box.root() + "/page.tmp";
  API::cache_qvx_assistant_html(qv_test::test_data_key, page);
  EXPECT_EQ(qv_test::read_file(page), qv_fake::default_page);
  const auto sent = fake.requests(operation::cache_qvx_assistant_html);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer: ") + qv_test::test_data_key);
  EXPECT_TRUE(qv_test::log_contains("[API::cache_qvx_assistant_html]"));

  fake.queue(operation::cache_qvx_assistant_html, reply::text(404, "missing", "text/html"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([&] { API::cache_qvx_assistant_html(qv_test::test_data_key, page); }).http_code,
            404);
}

}  // namespace

#include <gmock/gmock.h>

#include <functional>

#include "core/version.h"
#include "fake_service/fake_service.h"
#include "support/sandbox.h"
#include "well_formed.h"

namespace {

using qv_fake::operation;
using qv_fake_test::accept_line;
using qv_fake_test::bearer_line;
using qv_fake_test::call;
using qv_fake_test::content_type_line;
using qv_fake_test::perform;
using qv_fake_test::well_formed;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class shape_check_test : public qv_test::sandboxed_test {
 protected:
  qv_fake::service fake{box.root() + "/fake"};
};

struct bad_shape {
  const char* what;
  operation op;
  std::function<void(call&)> spoil;
  // The whole violation as the fake reports it.
  std::string violation;
};

void set_field(call& c, const std::string& name, const std::string& value) {
  for (auto& field : c.fields) {
    if (field.first == name) field.second = value;
  }
}

TEST_F(shape_check_test, reports_each_kind_of_misshapen_request_and_answers_it_400) {
  const std::vector<bad_shape> cases = {
      {"bearer after Accept", operation::get_user_global_state,
       [](call& c) {
         c.headers = {accept_line, bearer_line, content_type_line};
       },
       "get_user_global_state GET /api/resource/user_global_states: header Accept comes before Authorization, "
       "expected after it"},
      {"page request with the bearer first", operation::post_webview_ajax_request,
       [](call& c) {
         c.headers = {bearer_line, accept_line, content_type_line};
       },
       "post_webview_ajax_request POST /api/resource/focus_sessions: header Authorization comes before Accept, "
       "expected after it"},
      {"bearer without its colon", operation::cache_qvx_assistant_html,
       [](call& c) { c.headers = {"Authorization: Bearer data-456"}; },
       "cache_qvx_assistant_html GET /ts_client: header Authorization does not begin with \"Bearer: \""},
      {"Accept left to the library", operation::get_messages, [](call& c) { c.headers.clear(); },
       "get_messages POST /messages: header Accept is \"*/*\", expected \"application/json\""},
      {"Accept sent twice", operation::get_config, [](call& c) { c.headers.push_back(accept_line); },
       "get_config POST /config: header Accept is sent 2 times"},
      {"a bearer where none belongs", operation::perform_activate, [](call& c) { c.headers.push_back(bearer_line); },
       "perform_activate POST /activate: header Authorization must not be sent"},
      {"Accept on the debug log", operation::upload_debug_log, [](call& c) { c.headers = {accept_line}; },
       "upload_debug_log POST /debug_log: header Accept is \"application/json\", expected none"},
      {"charset on the token sign-in", operation::activate_with_token,
       [](call& c) {
         c.headers = {accept_line, content_type_line};
       },
       "activate_with_token POST /qvx/activation: header Content-Type is \"application/json; charset=utf-8\", "
       "expected \"application/json\""},
      {"another User-Agent", operation::get_alerts, [](call& c) { c.user_agent = "curl"; },
       "get_alerts POST /api/alerts: header User-Agent is \"curl\", expected \"Quorvel Client v" +
           std::string(qv::version) + "\""},
      {"standard fields out of order", operation::get_config, [](call& c) { std::swap(c.fields[0], c.fields[1]); },
       "get_config POST /config: form field 1 is \"computer_name\", expected \"account_key\""},
      {"wrong client version", operation::get_messages, [](call& c) { set_field(c, "client_version", "3.4"); },
       "get_messages POST /messages: form field \"client_version\" is \"3.4\", expected \"" + std::string(qv::version) +
           "\""},
      {"a field too many", operation::get_alerts, [](call& c) { c.fields.emplace_back("extra", "1"); },
       "get_alerts POST /api/alerts: unexpected form field 7 \"extra\""},
      {"a field short", operation::get_released_client_version, [](call& c) { c.fields.pop_back(); },
       "get_released_client_version POST /client_version/qvx: form ends after 6 fields, expected \"environment\" "
       "next"},
      {"empty team key sent", operation::perform_activate, [](call& c) { set_field(c, "enterprise_team_key", ""); },
       "perform_activate POST /activate: form field \"enterprise_team_key\" is sent empty"},
      {"session options out of order", operation::get_blocked_list,
       [](call& c) { std::swap(c.fields[8], c.fields[9]); },
       "get_blocked_list POST /api/block_list: form field 10 \"focus_session_name\" is out of order or repeated"},
      {"a fraction where a whole number belongs", operation::get_blocked_list,
       [](call& c) { set_field(c, "task_id", "3.5"); },
       "get_blocked_list POST /api/block_list: form field \"task_id\" is \"3.5\", expected a whole number"},
      {"no block-list action", operation::get_blocked_list, [](call& c) { c.fields.resize(6); },
       "get_blocked_list POST /api/block_list: form ends after 6 fields, expected focus, end_focus or list_only "
       "next"},
      {"activity without a file part", operation::upload_activity_log,
       [](call& c) {
         c.fields.emplace_back("file", "bytes");
         c.file.reset();
       },
       "upload_activity_log POST /collect: form field \"file\" is not a file part"},
      {"a form where JSON belongs", operation::set_allow_fs_escape,
       [](call& c) {
         c.body.reset();
         c.headers = {bearer_line, accept_line};
         c.fields = {{"setting_id", "600"}};
       },
       "set_allow_fs_escape POST /api/resource/users/settings: header Content-Type is \"multipart/form-data"},
      {"members not in ascending order", operation::set_allow_fs_escape,
       [](call& c) { c.body = R"({"setting_value":true,"setting_id":600})"; },
       "set_allow_fs_escape POST /api/resource/users/settings: body is not compact JSON with members in ascending "
       "order (first difference at byte 11)"},
      {"blanks in the JSON", operation::upload_client_event,
       [](call& c) { c.body = R"({"user_client_event": {"details":{},"event_description":"x","start_time":1.5}})"; },
       "upload_client_event POST /api/resource/user_client_events: body is not compact JSON with members in "
       "ascending order"},
      {"a whole start time", operation::upload_tz_event,
       [](call& c) {
         c.body = R"({"user_client_event":{"details":{"timezone":"UTC","timezone_format":"windows"},)"
                  R"("event_description":"timezone_update","start_time":1700000000}})";
       },
       "upload_tz_event POST /api/resource/user_client_events: body.user_client_event.start_time is 1700000000, "
       "expected a floating-point number"},
      {"token sign-in missing its token", operation::activate_with_token,
       [](call& c) {
         c.body = R"({"client_version":")" + std::string(qv::version) +
                  R"(","computer":{"brand":"","make":"","model":"",)"
                  R"("platform_version":""},"computer_name":"","os_id":"1","os_username":""})";
       },
       "activate_with_token POST /qvx/activation: body lacks member \"token\""},
      {"not JSON at all", operation::post_webview_ajax_request, [](call& c) { c.body = "name=x"; },
       "post_webview_ajax_request POST /api/resource/focus_sessions: body is not JSON (parse error at byte 2)"},
      {"a query where none belongs", operation::get_user_global_state, [](call& c) { c.url += "?all=1"; },
       "get_user_global_state GET /api/resource/user_global_states?all=1: query is \"all=1\", expected none"},
      {"the wrong query", operation::get_browser_support_list,
       [](call& c) { c.url = c.url.substr(0, c.url.find('?')) + "?browser_support_version=1&os_id=1"; },
       "get_browser_support_list GET /api/client_browser_support?browser_support_version=1&os_id=1: query is "
       "\"browser_support_version=1&os_id=1\", expected \"os_id=1&browser_support_version=1\""},
      {"POST where GET belongs", operation::cache_qvx_assistant_html,
       [](call& c) {
         c.method = "POST";
         c.body = "{}";
       },
       "cache_qvx_assistant_html POST /ts_client: method is POST, expected GET"},
      {"a GET with a body", operation::download_file, [](call& c) { c.body = "x"; },
       "download_file GET /installers/QuorvelInstaller_X.exe: GET carries a body, expected none"},
      {"PUT on a path of the service", operation::get_messages, [](call& c) { c.method = "PUT"; },
       "get_messages PUT /messages: method is PUT, expected POST"},
      {"a file part without its type", operation::upload_activity_log, [](call& c) { c.file->content_type.clear(); },
       "upload_activity_log POST /collect: form field \"file\" has no Content-Type, expected "
       "\"application/octet-stream\""},
      {"a file part typed after its name", operation::upload_activity_log,
       [](call& c) { c.file->content_type = "text/plain"; },
       "upload_activity_log POST /collect: form field \"file\" has Content-Type \"text/plain\", expected "
       "\"application/octet-stream\""},
      {"a web-host operation sent to the API host", operation::get_alerts,
       [this](call& c) { c.url = "https://" + fake.api_host() + "/api/alerts"; },
       "get_alerts POST /api/alerts: sent to the API host, expected the web host"},
      {"credentials on the probe", operation::connectivity_probe, [](call& c) { c.headers = {bearer_line}; },
       "connectivity_probe GET /: header Authorization must not be sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.clear_records();
    call request = well_formed(c.op, fake);
    c.spoil(request);
    const auto result = perform(request);
    ASSERT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.status, 400);
    EXPECT_THAT(result.body, HasSubstr(c.violation));
    EXPECT_THAT(fake.violations(), Contains(HasSubstr(c.violation)));
  }
}

TEST_F(shape_check_test, only_messages_configuration_and_activity_uploads_may_go_to_the_api_host) {
  for (int i = 0; i <= static_cast<int>(operation::cache_qvx_assistant_html); ++i) {
    const auto op = static_cast<operation>(i);
    SCOPED_TRACE(std::string(qv_fake::name_of(op)));
    fake.clear_records();
    call request = well_formed(op, fake);
    request.url.replace(request.url.find(fake.host()), fake.host().size(), fake.api_host());
    const auto result = perform(request);
    ASSERT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    ASSERT_EQ(fake.request_count(op), 1u);
    if (qv_fake::uses_api_host(op)) {
      EXPECT_EQ(result.status, 200);
      EXPECT_THAT(fake.violations(), ::testing::IsEmpty());
    } else {
      EXPECT_EQ(result.status, 400);
      EXPECT_THAT(fake.violations(), ElementsAre(HasSubstr(": sent to the API host, expected the web host")));
    }
  }
}

TEST_F(shape_check_test, paths_the_service_does_not_know_are_not_found_and_use_no_scripted_reply) {
  fake.queue(operation::download_file, qv_fake::reply::text(500, "scripted"));
  fake.queue(operation::post_webview_ajax_request, qv_fake::reply::json(500, "{}"));
  const auto at = [this](const std::string& method, const std::string& target) {
    call c = well_formed(method == "GET" ? operation::download_file : operation::post_webview_ajax_request, fake);
    c.url = "https://" + fake.host() + target;
    c.method = method;
    return c;
  };
  const std::pair<call, const char*> unknown[] = {
      {at("GET", "/ts_client_old"), "unknown GET /ts_client_old: path \"/ts_client_old\" is not a path of the service"},
      {at("GET", "/installers/"), "unknown GET /installers/: path \"/installers/\" is not a path of the service"},
      {at("GET", "/installers/a/b.exe"), "path \"/installers/a/b.exe\" is not a path of the service"},
      {at("POST", "/p"), "unknown POST /p: path \"/p\" is not a path of the service"},
      {at("POST", "/api/resource/"), "path \"/api/resource/\" is not a path of the service"},
      {at("DELETE", "/somewhere"), "unknown DELETE /somewhere: method DELETE is not used by the service"},
      {at("PUT", "/installers/QuorvelInstaller_X.exe"), "method PUT is not used by the service"},
  };
  for (const auto& [request, violation] : unknown) {
    SCOPED_TRACE(request.method + " " + request.url);
    fake.clear_records();
    const auto result = perform(request);
    ASSERT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.status, 404);
    EXPECT_THAT(fake.violations(), ElementsAre(HasSubstr(violation)));
    EXPECT_FALSE(fake.requests().front().op.has_value());
  }
  // The downloads and page requests are known by their own paths.
  EXPECT_EQ(perform(at("GET", "/installers/QuorvelInstallerBeta.exe.sha256")).status, 500);
  EXPECT_EQ(perform(at("POST", "/api/resource/goals")).status, 500);
  EXPECT_EQ(fake.request_count(operation::download_file), 1u);
  EXPECT_EQ(fake.request_count(operation::post_webview_ajax_request), 1u);
}

TEST_F(shape_check_test, violation_texts_never_show_a_credential) {
  // The texts go back to the client as the reply body, which it logs.
  auto token = well_formed(operation::activate_with_token, fake);
  token.body = R"({"token": "tok-secret-1", "os_id": "1"})";
  auto broken = well_formed(operation::activate_with_token, fake);
  broken.body = R"({"token":"tok-secret-2")";
  auto page = well_formed(operation::cache_qvx_assistant_html, fake);
  page.headers = {"Authorization: Bearer key-secret-3"};
  for (const auto& c : {token, broken, page}) {
    const auto result = perform(c);
    EXPECT_EQ(result.status, 400);
    EXPECT_THAT(result.body, Not(HasSubstr("secret")));
  }
  EXPECT_EQ(fake.violations().size(), 7u);
  EXPECT_THAT(fake.violations(), Each(Not(HasSubstr("secret"))));
}

TEST_F(shape_check_test, a_misshapen_request_does_not_use_up_a_scripted_reply) {
  fake.queue(operation::get_messages, qv_fake::reply::json(500, "{}"));
  auto bad = well_formed(operation::get_messages, fake);
  bad.headers.clear();
  EXPECT_EQ(perform(bad).status, 400);
  EXPECT_EQ(perform(well_formed(operation::get_messages, fake)).status, 500);
  // The recorded request still says what it was.
  const auto first = fake.requests().front();
  EXPECT_EQ(first.op, operation::get_messages);
  EXPECT_THAT(first.violations,
              ElementsAre("get_messages POST /messages: header Accept is \"*/*\", expected \"application/json\""));
}

}  // namespace

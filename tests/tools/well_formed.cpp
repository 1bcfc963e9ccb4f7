#include "well_formed.h"

#include "core/version.h"

namespace qv_fake_test {
namespace {

using qv_fake::operation;

call get(const qv_fake::service& fake, const std::string& target, std::vector<std::string> headers) {
  call c;
  c.url = "https://" + fake.host() + target;
  c.ca_file = fake.ca_file();
  c.headers = std::move(headers);
  return c;
}

call form_post(const qv_fake::service& fake, const std::string& path, std::vector<std::string> headers,
               std::vector<std::pair<std::string, std::string>> extra = {}) {
  call c = get(fake, path, std::move(headers));
  c.method = "POST";
  c.fields = standard_fields();
  c.fields.insert(c.fields.end(), extra.begin(), extra.end());
  return c;
}

call json_post(const qv_fake::service& fake, const std::string& path, std::vector<std::string> headers,
               std::string body) {
  call c = get(fake, path, std::move(headers));
  c.method = "POST";
  c.body = std::move(body);
  return c;
}

}  // namespace

call well_formed(operation op, const qv_fake::service& fake) {
  switch (op) {
    case operation::download_file:
      return get(fake, "/installers/QuorvelInstaller_X.exe", {});
    case operation::perform_activate:
      return form_post(fake, "/activate", {accept_line},
                       {{"computer[brand]", "Acme"},
                        {"computer[make]", "Acme Inc."},
                        {"computer[model]", "Book 13"},
                        {"computer[platform_version]", "10.0.19045"},
                        {"enterprise_team_key", "team-789"}});
    case operation::activate_with_token:
      return json_post(
          fake, "/qvx/activation", {accept_line, "Content-Type: application/json"},
          R"({"client_version":")" + std::string(qv::version) +
              R"(","computer":{"brand":"Acme","make":"Acme Inc.","model":"Book 13",)"
              R"("platform_version":"10.0.19045"},"computer_name":"DESKTOP-1","os_id":"1","os_username":"ada",)"
              R"("token":"tok-1"})");
    case operation::get_released_client_version:
      return form_post(fake, "/client_version/qvx", {accept_line}, {{"environment", "1"}});
    case operation::get_browser_support_list:
      return get(fake, "/api/client_browser_support?os_id=1&browser_support_version=1", {accept_line});
    case operation::get_messages:
      return form_post(fake, "/messages", {accept_line});
    case operation::get_config:
      return form_post(fake, "/config", {accept_line});
    case operation::get_alerts:
      return form_post(fake, "/api/alerts", {accept_line});
    case operation::get_unread_web_notifications:
      return get(fake, "/api/resource/web_notifications?filter=unread", {bearer_line, accept_line, content_type_line});
    case operation::get_user_global_state:
      return get(fake, "/api/resource/user_global_states", {bearer_line, accept_line, content_type_line});
    case operation::upload_tz_event:
      return json_post(
          fake, "/api/resource/user_client_events", {bearer_line, accept_line, content_type_line},
          R"({"user_client_event":{"details":{"timezone":"W. Europe Standard Time",)"
          R"("timezone_format":"windows"},"event_description":"timezone_update","start_time":1700000000.0}})");
    case operation::upload_client_event:
      return json_post(fake, "/api/resource/user_client_events", {bearer_line, accept_line, content_type_line},
                       R"({"user_client_event":{"details":{"item":"pause","option":"15_min"},)"
                       R"("event_description":"menu_selected","start_time":1700000000.25}})");
    case operation::set_allow_fs_escape:
      return json_post(fake, "/api/resource/users/settings", {bearer_line, accept_line, content_type_line},
                       R"({"setting_id":600,"setting_value":true})");
    case operation::upload_debug_log:
      return form_post(fake, "/debug_log", {}, {{"debug_log", "line one\nline two\n"}});
    case operation::upload_activity_log: {
      call c = form_post(fake, "/collect", {accept_line}, {{"gz", "1"}});
      c.file = file_part{"file", "0f3c.qvg", std::string("\x1f\x8b\x08\0\0binary", 10)};
      c.fields_after_file = {{"file_uuid", "0f3c"}};
      return c;
    }
    case operation::get_blocked_list:
      return form_post(fake, "/api/block_list", {accept_line},
                       {{"focus", "true"},
                        {"duration", "25"},
                        {"focus_session_name", "Deep work"},
                        {"task_id", "17"},
                        {"is_timer", "0"}});
    case operation::post_webview_ajax_request:
      return json_post(fake, "/api/resource/focus_sessions", {accept_line, bearer_line, content_type_line},
                       R"({"minutes":25,"name":"Deep work"})");
    case operation::cache_qvx_assistant_html:
      return get(fake, "/ts_client", {bearer_line});
    case operation::test_connection: {
      call c = get(fake, "/", {});
      c.method = "HEAD";
      c.user_agent.clear();
      return c;
    }
    case operation::connectivity_probe: {
      call c;
      c.url = fake.probe_url();
      c.user_agent.clear();
      return c;
    }
  }
  return {};
}

}  // namespace qv_fake_test

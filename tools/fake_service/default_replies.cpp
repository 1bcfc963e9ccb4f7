#include "fake_service/default_replies.h"

#include <nlohmann/json.hpp>

namespace qv_fake {
namespace {

using nlohmann::json;

reply json_reply(int status, const json& body) { return reply::json(status, body.dump()); }

json sign_in_reply() {
  return {{"account_key", default_account_key},
          {"after_activation_path", default_after_activation_path},
          {"data_key", default_data_key}};
}

}  // namespace

reply default_reply(const recorded_request& request) {
  switch (*request.op) {
    case operation::download_file:
      return reply::text(200, default_download, "application/octet-stream");
    case operation::perform_activate: {
      json body = sign_in_reply();
      body["c"] = {0, ""};
      return json_reply(200, body);
    }
    case operation::activate_with_token:
      return json_reply(200, sign_in_reply());
    case operation::get_released_client_version:
      return json_reply(200, {{"current_client_version", {{"build", 5}, {"major", 3}, {"minor", 4}, {"revision", 2}}}});
    case operation::get_browser_support_list:
      return json_reply(
          200, {{"chrome", {{"paths", json::array({{{"id", "websocket"}}})}, {"process_name", "chrome.exe"}}}});
    case operation::get_messages:
      return json_reply(200, {{"global_state", json::array()}, {"messages", json::array()}});
    case operation::get_config:
      return json_reply(200, {{"config", json::object()}});
    case operation::get_alerts:
      return json_reply(200, {{"alerts", json::array()}});
    case operation::get_unread_web_notifications:
    case operation::get_user_global_state:
      return json_reply(200, json::array());
    case operation::upload_tz_event:
    case operation::upload_client_event:
      return json_reply(201, json::object());
    case operation::set_allow_fs_escape:
    case operation::upload_debug_log:
      return json_reply(200, json::object());
    case operation::upload_activity_log:
      return json_reply(200, {{"c", {0, ""}}});
    case operation::get_blocked_list: {
      const form_field* focus = request.field("focus");
      return json_reply(200, {{"block_apps", false},
                              {"block_list", json::array()},
                              {"blocking_enabled", focus != nullptr},
                              {"extended_domain_list", json::array()},
                              {"user_global_state", nullptr}});
    }
    case operation::post_webview_ajax_request:
      return json_reply(201, json::object());
    case operation::cache_qvx_assistant_html:
      return reply::text(200, default_page, "text/html");
    case operation::test_connection:
      return reply::text(200, "", "text/html");
    case operation::connectivity_probe:
      return reply::text(200, "OK");
  }
  return reply::text(500, "no default reply");
}

}  // namespace qv_fake

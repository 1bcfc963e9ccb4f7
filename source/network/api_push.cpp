// The push endpoints: time-zone and client events, strict focus, the debug log and activity files.
#include "network/api_push.h"

#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/file_contents.h"
#include "core/text_catalogue.h"
#include "core/text_util.h"
#include "network/api.h"
#include "network/detail/json_read.h"
#include "network/exception.h"
#include "network/request.h"

namespace QVCore::Network::API {
namespace {

using nlohmann::json;

// A JSON body with the bearer, Accept and Content-Type headers, posted to a
// path on the web host.
network::response post_json(const std::string& path, const std::string& data_key, const json& body,
                            const char* failure_prefix) {
  network::request request(path, web_host(), config::instance().account_key.get());
  request.add_header("Authorization", bearer_value(data_key));
  request.add_header(accept_header, accept_json);
  request.add_header(content_type_header, content_type_json);
  request.body = detail::compact_json(body, failure_prefix, LOG_NETWORK_ERRORS);
  return request.perform(network::http_post);
}

json client_event(const std::string& name, double start_time, const json& details) {
  return {{"user_client_event", {{"details", details}, {"event_description", name}, {"start_time", start_time}}}};
}

}  // namespace

void upload_tz_event(const std::string& data_key, const timezone_event& event) {
  debug_log::write("[API:upload_tz_event]", LOG_NETWORK);
  const json details = {{"timezone", event.timezone}, {"timezone_format", "windows"}};
  const network::response reply =
      post_json("/api/resource/user_client_events", data_key,
                client_event("timezone_update", event.start_time, details), "[API::upload_tz_event]");
  validate_response_status_code(reply, 201);
}

void upload_client_event(const std::string& data_key, const std::string& name, double start_time, const json& details) {
  debug_log::write("[API:upload_client_event] " + name, LOG_NETWORK);
  const network::response reply = post_json("/api/resource/user_client_events", data_key,
                                            client_event(name, start_time, details), "[API::upload_client_event]");
  validate_response_status_code(reply, 201);
}

void set_allow_fs_escape(const std::string& data_key, bool allow) {
  debug_log::write(std::string("[API:set_allow_fs_escape] ") + (allow ? "true" : "false"), LOG_NETWORK);
  const json body = {{"setting_id", SETTING_ALLOW_FS_ESCAPE}, {"setting_value", allow}};
  const network::response reply =
      post_json("/api/resource/users/settings", data_key, body, "[API::set_allow_fs_escape]");
  if (reply.http_code >= 200 && reply.http_code <= 299) return;
  debug_log::write("[API::set_allow_fs_escape] HTTP_CODE: " + std::to_string(reply.http_code) + " BODY: " + reply.body,
                   LOG_NETWORK_ERRORS);
  throw UnexpectedHTTPCode(reply.http_code, get_text_for_key("status_error_invalid_response"));
}

void upload_debug_log(const std::string& text) {
  debug_log::write("[API:upload_debug_log]", LOG_NETWORK);
  network::request request("/debug_log", web_host(), config::instance().account_key.get());
  request.add_param("debug_log", text);
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 200);
}

void upload_activity_log(const std::string& file_path, const std::string& host, const std::string& account_key) {
  debug_log::write("[API:upload_activity_log]", LOG_NETWORK);
  debug_log::write("[API:upload_activity_log] qvactivities_file_path: " + file_path, LOG_NETWORK);
  debug_log::write("[API:upload_activity_log] base_url: " + host, LOG_NETWORK);
  // The client's paths use '/', Windows' '\': either ends a folder, so the
  // service never sees the local path (with the user's name) as the name.
  const std::string file_name = util::last_path_component(file_path);
  debug_log::write("[API:upload_activity_log] filename: " + file_name, LOG_NETWORK);
  std::string uuid = file_name;
  debug_log::write("[API:upload_activity_log] uuid(start): " + uuid, LOG_NETWORK);
  if (const auto at = uuid.rfind(".qvc"); at != std::string::npos) {
    uuid.erase(at);
    debug_log::write("[API:upload_activity_log] uuid(csv): " + uuid, LOG_NETWORK);
  }
  bool gzipped = false;
  if (const auto at = uuid.rfind(".qvg"); at != std::string::npos) {
    uuid.erase(at);
    debug_log::write("[API:upload_activity_log] uuid(qvg): " + uuid, LOG_NETWORK);
    gzipped = true;
  }
  debug_log::write("[API:upload_activity_log] uuid(final): " + uuid, LOG_SERVICE);
  debug_log::write("[API:upload_activity_log] std::string(filename_as_cstr): " + file_name, LOG_SERVICE);
  debug_log::write("[API:upload_activity_log] std::string(filepath_as_cstr): " + file_path, LOG_SERVICE);

  std::vector<char> contents;
  // An unreadable file is not an empty one: sent empty, the pusher would
  // delete it and the activities would be lost.
  if (!qv::load_raw_contents(file_path, contents)) {
    debug_log::write("[API:upload_activity_log] unable to read file: " + file_path, LOG_ERRORS | LOG_NETWORK);
    throw Exception(get_text_for_key("status_error_unhandled_error"));
  }
  debug_log::write("[API:upload_activity_log] file_contents.size: " + std::to_string(contents.size()), LOG_SERVICE);
  debug_log::write("[API:upload_activity_log] Read file contents into memory", LOG_SERVICE);

  network::request request("/collect", host, account_key);
  request.add_header(accept_header, accept_json);
  request.add_file(file_name, contents, gzipped);
  request.add_param("file_uuid", uuid);
  debug_log::write("[qv_api::upload_activity_log] UUID: " + uuid, LOG_SERVICE);
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 200);
  read_reply(reply, "[API::upload_activity_log]", LOG_NETWORK_ERRORS, true, [](const json&) {});
}

}  // namespace QVCore::Network::API

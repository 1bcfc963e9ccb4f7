// The block-list endpoint (focus sessions), the page's requests and the assistant page download.
#include "network/api_block_list.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "network/api.h"
#include "network/detail/json_read.h"
#include "network/download.h"
#include "network/exception.h"
#include "network/parse_user_global_state.h"
#include "network/request.h"

namespace QVCore::Network::API {
namespace {

using nlohmann::json;

enum class option_kind { boolean, text, whole };

// The session options the service reads, in the order it expects them.
const std::pair<const char*, option_kind> session_option_fields[] = {
    {"focus_session_apps_sites", option_kind::boolean},
    {"focus_session_block_comms", option_kind::boolean},
    {"focus_session_block_apps_sites", option_kind::boolean},
    {"focus_session_name", option_kind::text},
    {"focus_session_sentiment", option_kind::whole},
    {"focus_session_sentiment_set", option_kind::text},
    {"duration_unit", option_kind::text},
    {"v2_project_id", option_kind::whole},
    {"task_id", option_kind::whole},
    {"is_timer", option_kind::boolean},
};

// Only a member of the expected kind becomes a field: a fraction or a number
// given as text is left out.
void add_session_options(network::request& request, const json& options) {
  if (!options.is_object()) return;
  for (const auto& [name, kind] : session_option_fields) {
    const auto it = options.find(name);
    if (it == options.end()) continue;
    if (kind == option_kind::boolean && it->is_boolean())
      request.add_param(name, it->get<bool>() ? "1" : "0");
    else if (kind == option_kind::text && it->is_string())
      request.add_param(name, it->get<std::string>());
    else if (kind == option_kind::whole && it->is_number_unsigned())
      request.add_param(name, std::to_string(it->get<std::uint64_t>()));
    else if (kind == option_kind::whole && it->is_number_integer())
      request.add_param(name, std::to_string(it->get<std::int64_t>()));
  }
}

}  // namespace

block_list_result get_blocked_list(bool focus, int duration_minutes, const json& session_options, bool end_focus,
                                   bool list_only) {
  if (!focus && !end_focus && !list_only) throw Exception("Param Error");
  network::request request("/api/block_list", web_host(), config::instance().account_key.get());
  request.add_header(accept_header, accept_json);
  if (focus) {
    request.add_param("focus", "true");
    request.add_param("duration", std::to_string(duration_minutes));
  } else if (end_focus) {
    request.add_param("end_focus", "true");
  } else {
    request.add_param("list_only", "true");
  }
  add_session_options(request, session_options);
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 200);
  return read_blocked_list(reply);
}

block_list_result read_blocked_list(const network::response& reply) {
  block_list_result result;
  read_reply(reply, "[API::get_blocked_list]", LOG_NETWORK_ERRORS, true, [&](const json& doc) {
    block_list_result read;
    read.blocking_enabled = doc.at("blocking_enabled").get<bool>();
    if (const auto it = doc.find("block_apps"); it != doc.end() && it->is_boolean()) read.block_apps = it->get<bool>();
    read.block_list = detail::array_member(doc, "block_list").get<std::vector<std::string>>();
    read.extended_domain_list = detail::array_member(doc, "extended_domain_list").get<std::vector<std::string>>();
    const auto state = doc.find("user_global_state");
    read.user_global_state = parse_user_global_state(state == doc.end() ? json() : *state);
    result = std::move(read);
  });
  return result;
}

json post_webview_ajax_request(const std::string& data_key, const std::string& path, const json& body) {
  debug_log::write("[API:post_webview_ajax_request]", LOG_NETWORK);
  if (path.empty() || path.front() != '/') throw Exception("Param Error");
  network::request request(path, web_host(), config::instance().account_key.get());
  request.add_header(accept_header, accept_json);
  request.add_header("Authorization", bearer_value(data_key));
  request.add_header(content_type_header, content_type_json);
  request.body = detail::compact_json(body, "[API::post_webview_ajax_request]", LOG_SERVICE_ERRORS);
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 201);
  json result;
  read_reply(reply, "[API::post_webview_ajax_request]", LOG_SERVICE_ERRORS, true,
             [&](const json& doc) { result = doc; });
  return result;
}

void cache_qvx_assistant_html(const std::string& data_key, const std::string& output_path) {
  debug_log::write("[API::cache_qvx_assistant_html]", LOG_NETWORK);
  network::request request("/ts_client", web_host(), config::instance().account_key.get());
  request.add_header("Authorization", bearer_value(data_key));
  const network::response reply = request.perform_download_request(output_path, network::page_download());
  try {
    validate_response_status_code(reply, 200);
  } catch (const UnexpectedHTTPCode&) {
    network::discard_download(output_path);  // the error page is not the assistant
    throw;
  }
}

}  // namespace QVCore::Network::API

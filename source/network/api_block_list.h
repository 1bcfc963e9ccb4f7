// Focus sessions on the service (start, end, or only their block lists), the
// assistant page's requests and the assistant page download.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "core/user_global_state.h"
#include "network/request.h"

namespace QVCore::Network::API {

struct block_list_result {
  bool blocking_enabled = false;
  bool block_apps = false;
  std::vector<std::string> block_list;
  std::vector<std::string> extended_domain_list;
  UserGlobalState user_global_state;
};

// One action: focus (with its length and options), else end_focus, else
// list_only; none of them throws "Param Error" without a request.
block_list_result get_blocked_list(bool focus, int duration_minutes, const nlohmann::json& session_options,
                                   bool end_focus, bool list_only);
// How get_blocked_list reads a reply whose status it has checked, apart from
// the request: the same result, log lines and exceptions.
block_list_result read_blocked_list(const network::response& reply);
// Forwards a page request to `path` on the web host (it must begin with
// "/", else "Param Error") and returns the parsed reply.
nlohmann::json post_webview_ajax_request(const std::string& data_key, const std::string& path,
                                         const nlohmann::json& body);
// Downloads the assistant page into `output_path` (compression accepted, at
// most transfer_settings::max_page_bytes after decoding). Any failure
// removes the file.
void cache_qvx_assistant_html(const std::string& data_key, const std::string& output_path);

}  // namespace QVCore::Network::API

#include "fake_service/operation.h"

#include <array>
#include <utility>

namespace qv_fake {
namespace {

struct index_row {
  operation op;
  std::string_view name;
  std::optional<route> where;
};

constexpr std::string_view client_events_path = "/api/resource/user_client_events";
// The installers (and their checksums) the self-update downloads.
constexpr std::string_view downloads_folder = "/installers/";
// The resources the assistant page posts to; the index's own resources
// under it are their own operations.
constexpr std::string_view page_resources = "/api/resource/";

// A name of one segment directly under `folder`.
bool directly_under(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path.find('/', folder.size()) == std::string_view::npos;
}

const std::array<index_row, 20>& index_rows() {
  static const std::array<index_row, 20> rows{{
      {operation::download_file, "download_file", std::nullopt},
      {operation::perform_activate, "perform_activate", route{"POST", "/activate", ""}},
      {operation::activate_with_token, "activate_with_token", route{"POST", "/qvx/activation", ""}},
      {operation::get_released_client_version, "get_released_client_version", route{"POST", "/client_version/qvx", ""}},
      {operation::get_browser_support_list, "get_browser_support_list",
       route{"GET", "/api/client_browser_support", "os_id=1&browser_support_version=1"}},
      {operation::get_messages, "get_messages", route{"POST", "/messages", ""}},
      {operation::get_config, "get_config", route{"POST", "/config", ""}},
      {operation::get_alerts, "get_alerts", route{"POST", "/api/alerts", ""}},
      {operation::get_unread_web_notifications, "get_unread_web_notifications",
       route{"GET", "/api/resource/web_notifications", "filter=unread"}},
      {operation::get_user_global_state, "get_user_global_state", route{"GET", "/api/resource/user_global_states", ""}},
      {operation::upload_tz_event, "upload_tz_event", route{"POST", client_events_path, ""}},
      {operation::upload_client_event, "upload_client_event", route{"POST", client_events_path, ""}},
      {operation::set_allow_fs_escape, "set_allow_fs_escape", route{"POST", "/api/resource/users/settings", ""}},
      {operation::upload_debug_log, "upload_debug_log", route{"POST", "/debug_log", ""}},
      {operation::upload_activity_log, "upload_activity_log", route{"POST", "/collect", ""}},
      {operation::get_blocked_list, "get_blocked_list", route{"POST", "/api/block_list", ""}},
      {operation::post_webview_ajax_request, "post_webview_ajax_request", std::nullopt},
      {operation::cache_qvx_assistant_html, "cache_qvx_assistant_html", route{"GET", "/ts_client", ""}},
      {operation::test_connection, "test_connection", route{"HEAD", "/", ""}},
      {operation::connectivity_probe, "connectivity_probe", std::nullopt},
  }};
  return rows;
}

}  // namespace

std::string_view name_of(operation op) {
  for (const auto& row : index_rows()) {
    if (row.op == op) return row.name;
  }
  return "unknown";
}

std::optional<route> route_of(operation op) {
  for (const auto& row : index_rows()) {
    if (row.op == op) return row.where;
  }
  return std::nullopt;
}

std::optional<operation> classify(std::string_view method, std::string_view path, std::string_view event_description) {
  if (path == client_events_path) {
    return event_description == "timezone_update" ? operation::upload_tz_event : operation::upload_client_event;
  }
  for (const auto& row : index_rows()) {
    if (row.where && row.where->path == path) return row.op;
  }
  if (method != "GET" && method != "POST") return std::nullopt;
  if (directly_under(path, downloads_folder)) return operation::download_file;
  if (path.size() > page_resources.size() && path.substr(0, page_resources.size()) == page_resources)
    return operation::post_webview_ajax_request;
  return std::nullopt;
}

bool uses_api_host(operation op) {
  return op == operation::get_messages || op == operation::get_config || op == operation::upload_activity_log;
}

}  // namespace qv_fake

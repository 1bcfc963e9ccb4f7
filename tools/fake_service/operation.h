// The service's operations as the fake tells them apart: one per row of the
// service's index, plus the troubleshooting window's connection test (a HEAD
// of the web site's root) and the plain-HTTP connectivity probe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv_fake {

enum class operation {
  download_file,
  perform_activate,
  activate_with_token,
  get_released_client_version,
  get_browser_support_list,
  get_messages,
  get_config,
  get_alerts,
  get_unread_web_notifications,
  get_user_global_state,
  upload_tz_event,
  upload_client_event,
  set_allow_fs_escape,
  upload_debug_log,
  upload_activity_log,
  get_blocked_list,
  post_webview_ajax_request,
  cache_qvx_assistant_html,
  test_connection,
  connectivity_probe,
};

// The operation's name as the client's API calls it ("perform_activate").
std::string_view name_of(operation op);

// Where an operation lives: method, path and the exact query ("" for none).
struct route {
  std::string_view method;
  std::string_view path;
  std::string_view query;
};

// The fixed route of an operation; none for the two whose path the caller
// chooses (downloads and page requests) and for the probe.
std::optional<route> route_of(operation op);

// Which operation a request on the HTTPS listener is. A path of the index
// decides (a request with the wrong method is still that operation, and the
// shape check says so); a GET or POST of a file directly under /installers/
// is a download, and of any other path under /api/resource/ a page request.
// The two client-event operations share a path; `event_description` tells
// them apart. None for any other path, and for other methods off the index.
std::optional<operation> classify(std::string_view method, std::string_view path, std::string_view event_description);

// Whether the client may send the operation to its API host (`api_url`):
// messages, configuration and activity uploads. Every other operation goes
// to the web host (`url`) whatever `api_url` holds.
bool uses_api_host(operation op);

}  // namespace qv_fake

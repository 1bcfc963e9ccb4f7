// Which settings of the service's configuration reply the client takes.
#include "core/service_config_filter.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/debug_log.h"
#include "core/deployment.h"
#include "core/detail/site_address.h"

namespace qv {
namespace {

using DS = DynamicStructure;

// The settings the service tunes: a member present in its document replaces
// the setting. A setting added to config::load is not taken from the service
// until it is named here.
constexpr std::string_view tunable[] = {
    "ux",
    "feature_channel",
    "enterprise_user_mode",
    "enterprise_feedback_url",
    "enterprise_flag_for_uninstall",
    "focus_session_default_length",
    "scan_interval",
    "scan_partial_split_interval",
    "partial_scanning_enabled",
    "push_interval",
    "push_initial_interval",
    "pull_interval",
    "pull_initial_interval",
    "auto_start",
    "check_updates",
    "logging_enabled",
    "logging_schedule_enabled",
    "logging_scheduled_days",
    "logging_scheduled_start_hour",
    "logging_scheduled_stop_hour",
    "full_urls_enabled",
    "window_titles_enabled",
    "whitelist_enabled",
    "idle_time_start",
    "idle_time_away",
    "idle_activity_max_away",
    "offline_time_enabled",
    "debug_log_level",
    "debug_log_send_enabled",
    "first_time_running",
    "pausing_allowed",
    "quitting_allowed",
    "focused_time_allowed",
    "goto_dashboard_allowed",
    "log_idle_enabled",
    "firefox_level",
    "first_grabber_enabled",
    "paused_until",
    "logging_schedule_override_until",
    "last_update_check",
    "last_successful_send",
    "backup_log",
    "ui_sounds_on",
    "assistant_always_on_top",
    "focus_end_notify",
    "strict_focus",
    "primary_click_opens_menu",
    "last_version_launched",
    "whitelist",
    "idle_activities",
};

// Never from the service: as whom and through what the client connects, and
// the client's own record of a strict-focus change the service has not taken.
constexpr std::string_view refused[] = {
    "account_key",         "data_key",   "enterprise_team_key", "ssl_enabled",         "corporate_network_workaround",
    "proxy_server",        "proxy_port", "proxy_username",      "proxy_password_hash", "proxy_detect_enabled",
    "strict_focus_upload",
};

void log_refused(std::string_view name) {
  debug_log::write("[qv::filter_service_config] Not taken from the service: " + std::string(name),
                   LOG_ERRORS | LOG_NETWORK);
}

bool is_label_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// A host name a resolver can look up: labels of 1 to 63 letters, digits and
// inner hyphens, joined by single dots, 253 characters at most.
bool is_well_formed_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dot = host.find('.', from);
    const std::string_view label =
        host.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
        !std::all_of(label.begin(), label.end(), is_label_character))
      return false;
    if (dot == std::string_view::npos) return true;
    from = dot + 1;
  }
}

// A port of 1 to 65535, in decimal.
bool is_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long value = std::stol(std::string(digits));
  return value >= 1 && value <= 65535;
}

// The host of a text that is exactly a host name with an optional port, the
// form the request layer puts after "https://"; empty for anything else
// (a scheme, a user part, a path, a query, blanks), so the host judged here
// is the host the request goes to.
std::string bare_host(const DS& value) {
  if (value.GetType() != DS::StringType) return {};
  const std::string text = value.AsString();
  const detail::site_address site = detail::read_site_address(text);
  if (!site.scheme.empty() || !is_well_formed_host(site.host)) return {};
  // The host is read from the front of the text; only a port may follow it.
  const std::string_view port = std::string_view(text).substr(site.host.size());
  if (port.empty()) return site.host;
  if (port.front() != ':' || !is_port(port.substr(1))) return {};
  return site.host;
}

// The service's own domain and every host under it: a regional host stays
// possible, another site does not.
bool is_service_host(const DS& value) {
  const std::string host = bare_host(value);
  return !host.empty() && detail::host_is_within(host, deployment::web_host);
}

// Uploads go to a mirror as "https://" + its url, so a mirror whose url is a
// bare host is reached over https only.
bool mirrors_are_https(const DS& list) {
  if (list.GetType() != DS::ArrayType) return true;  // config::load skips it
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const DS& mirror = list.GetElement(i);
    if (mirror.GetType() == DS::StructureType && bare_host(mirror.GetMemberOrNil("url")).empty()) return false;
  }
  return true;
}

}  // namespace

DynamicStructure filter_service_config(const DynamicStructure& document) {
  if (document.GetType() != DS::StructureType) return document;
  DS taken;
  const auto present = [&](std::string_view name) { return document.GetMemberOrNil(name).GetType() != DS::NilType; };
  const auto take = [&](std::string_view name) { taken.AddMember(std::string(name), document.GetMemberOrNil(name)); };
  for (std::string_view name : tunable)
    if (present(name)) take(name);
  for (std::string_view name : refused)
    if (present(name)) log_refused(name);

  for (std::string_view name : {std::string_view("url"), std::string_view("api_url")}) {
    if (!present(name)) continue;
    const DS& value = document.GetMemberOrNil(name);
    // An empty api_url sends its requests to url.
    const bool empty_api_url = name == "api_url" && value.GetType() == DS::StringType && value.AsString().empty();
    if (empty_api_url || is_service_host(value))
      take(name);
    else
      log_refused(name);
  }
  if (present("mirrored_accounts")) {
    if (mirrors_are_https(document.GetMemberOrNil("mirrored_accounts")))
      take("mirrored_accounts");
    else
      log_refused("mirrored_accounts");
  }
  return taken;
}

}  // namespace qv

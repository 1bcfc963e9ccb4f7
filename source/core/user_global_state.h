// The user's focus-session state as the service reports it. Only the data:
// the service client reads it from a reply (network/parse_user_global_state.h),
// and the interface's events carry it (core/ui_event.h), so it sits below
// both.
#pragma once

#include <optional>
#include <string>

namespace QVCore::Network::API {

struct UserGlobalState {
  int state_type = 0;  // 0 no session; 1 or 2 a running session of either kind
  // The state object as compact JSON (for the assistant page).
  std::string raw_json = "{\"state_type\": 0}";
  std::optional<int> start_time_epoch;  // seconds since 1970
  std::optional<int> expiration;        // seconds since 1970
  int updated_at_epoch = 0;             // seconds since 1970
  bool block_apps_sites = false;
  bool originator = false;
  bool is_timer = false;
  bool strict_focus = false;
};

}  // namespace QVCore::Network::API

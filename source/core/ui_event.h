// One request of another thread to the user-interface thread, queued on
// qv::ui and carried out there (only that thread touches windows, the tray
// and the web view). Below the interface, so that the layers under it can
// make one (core/ui_requests.h).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/user_global_state.h"

inline constexpr int UI_EVENT_ASSISTANT_FEED = 0;
inline constexpr int UI_EVENT_OPEN_ASSISTANT = 1;
inline constexpr int UI_EVENT_OPEN_FOCUS_SESSION = 2;
// 3 is not used.
inline constexpr int UI_EVENT_RELOAD_ASSISTANT = 4;
inline constexpr int UI_EVENT_ALERT = 5;
inline constexpr int UI_EVENT_MEETING = 6;
inline constexpr int UI_EVENT_UGS = 7;
inline constexpr int UI_EVENT_SEND_JS = 8;
inline constexpr int UI_EVENT_NONE = 9;

struct ui_event {
  int type = UI_EVENT_NONE;
  std::string url;                                             // UI_EVENT_ALERT: a link to open first
  std::string message;                                         // UI_EVENT_ALERT, UI_EVENT_MEETING: the alert text
  std::optional<std::string> javascript;                       // UI_EVENT_SEND_JS
  std::optional<QVCore::Network::API::UserGlobalState> ugs;    // UI_EVENT_UGS
  std::optional<std::pair<std::string, std::string>> meeting;  // UI_EVENT_MEETING: expires_at, meeting_url
};

// What the built-in assistant page may offer now, as one JSON object the
// client sends it ("QVX.client.setPageState(...)") whenever it changes and
// after every page message: the tray menu's items as the tray shows them
// (ui/tray_menu.h), narrowed by the administrator's settings, the window's
// always-on-top setting and, while the feed is unread, the unread
// notifications. The page shows only what this allows.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "network/api_pull.h"
#include "ui/tray_menu.h"

class config;

namespace qv {

// At most this many notifications reach the page.
inline constexpr std::size_t most_page_notifications = 20;

nlohmann::json page_state(const config& cfg, const focus_snapshot& facts,
                          const std::vector<QVCore::Network::API::web_notification>& unread);

}  // namespace qv

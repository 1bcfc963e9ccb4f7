// The unread web notifications of the service's last successful answer,
// kept for the assistant page's notification list. The puller writes them on
// the pulling thread; the interface reads them on its own.
#pragma once

#include <vector>

#include "network/api_pull.h"

namespace qv {

void keep_unread_web_notifications(std::vector<QVCore::Network::API::web_notification> notifications);
std::vector<QVCore::Network::API::web_notification> kept_unread_web_notifications();

}  // namespace qv

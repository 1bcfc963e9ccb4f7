#include "network/unread_notifications.h"

#include <mutex>
#include <utility>

namespace qv {
namespace {

std::mutex kept_mutex;
std::vector<QVCore::Network::API::web_notification>& kept() {
  static std::vector<QVCore::Network::API::web_notification> notifications;
  return notifications;
}

}  // namespace

void keep_unread_web_notifications(std::vector<QVCore::Network::API::web_notification> notifications) {
  std::lock_guard lock(kept_mutex);
  kept() = std::move(notifications);
}

std::vector<QVCore::Network::API::web_notification> kept_unread_web_notifications() {
  std::lock_guard lock(kept_mutex);
  return kept();
}

}  // namespace qv

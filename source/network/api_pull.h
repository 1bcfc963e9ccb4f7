// What the client pulls from the service: the released client version, the
// browser-support table, messages with the user's global state, its
// configuration, alerts, unread web notifications and the global state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QVCore/qv_dynamic_structure.h"
#include "core/user_global_state.h"
#include "network/request.h"

namespace QVCore::Network::API {

struct client_version {
  int major = 0;
  int minor = 0;
  int revision = 0;
  int build = 0;
};

struct messages_result {
  std::vector<int> messages;  // message codes in the order received
  UserGlobalState global_state;
};

struct alert {
  std::string message;
  std::string url;  // empty when the alert has none
};

struct web_notification {
  std::string subject;
  std::string body;
  std::uint64_t id = 0;
  // (expiry text, meeting address), for meeting notifications only.
  std::optional<std::pair<std::string, std::string>> meeting;
};

client_version get_released_client_version();
DynamicStructure get_browser_support_list();
messages_result get_messages();
// The reply's "config" member; nil when it has none.
DynamicStructure get_config();
std::vector<alert> get_alerts();
// An alert text with an address between backquotes: the address, and the
// text with the quoted part cut out.
alert split_alert_text(const std::string& text);
std::vector<web_notification> get_unread_web_notifications(const std::string& data_key);
UserGlobalState get_user_global_state(const std::string& data_key);

// How those calls read a reply whose status they have checked, apart from
// the request: the same results, the same log lines and exceptions.
client_version read_released_client_version(const network::response& reply);
DynamicStructure read_browser_support_list(const network::response& reply);
messages_result read_messages(const network::response& reply);
DynamicStructure read_config(const network::response& reply);
std::vector<alert> read_alerts(const network::response& reply);
std::vector<web_notification> read_unread_web_notifications(const network::response& reply);
UserGlobalState read_user_global_state(const network::response& reply);

}  // namespace QVCore::Network::API

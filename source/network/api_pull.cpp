// The pull endpoints: version, browser support, messages, configuration, alerts, notifications, state.
#include "network/api_pull.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "network/api.h"
#include "network/detail/json_read.h"
#include "network/exception.h"
#include "network/parse_user_global_state.h"
#include "network/request.h"

namespace QVCore::Network::API {
namespace {

using nlohmann::json;

network::response post_form(const std::string& path, const std::string& host, bool carries_credentials = false) {
  network::request request(path, host, config::instance().account_key.get());
  if (carries_credentials) request.mark_credentials();
  request.add_header(accept_header, accept_json);
  return request.perform(network::http_post);
}

network::response get_with_bearer(const std::string& path, const std::string& data_key) {
  network::request request(path, web_host(), config::instance().account_key.get());
  request.add_header("Authorization", bearer_value(data_key));
  request.add_header(accept_header, accept_json);
  request.add_header(content_type_header, content_type_json);
  return request.perform(network::http_get);
}

// A document nested too deeply for a DynamicStructure is a reply that cannot
// be read, like any other.
DynamicStructure structure_of(const json& value, const char* failure_prefix, log_level failure_level) {
  try {
    return DynamicStructure::FromJson(value);
  } catch (const std::length_error& e) {
    debug_log::write(std::string(failure_prefix) + " " + e.what(), failure_level);
    throw ParseError(get_text_for_key("status_error_invalid_response"));
  }
}

// The first element of an array (null for an empty one), null for null.
const json& first_state(const json& value) {
  static const json null_value;
  if (value.is_null()) return null_value;
  if (!value.is_array())
    throw json::type_error::create(302, "type must be array, but is " + std::string(value.type_name()), &value);
  return value.empty() ? null_value : value.front();
}

}  // namespace

client_version get_released_client_version() {
  debug_log::write("[API:get_released_client_version]", LOG_NETWORK);
  network::request request("/client_version/qvx", web_host(), config::instance().account_key.get());
  request.add_header(accept_header, accept_json);
  request.add_param("environment", "1");
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 200);
  return read_released_client_version(reply);
}

client_version read_released_client_version(const network::response& reply) {
  client_version version;
  read_reply(reply, "[API::get_released_client_version]", LOG_SERVICE_ERRORS, true, [&](const json& doc) {
    const json& current = doc.at("current_client_version");
    version.major = detail::whole_number(current.at("major"));
    version.minor = detail::whole_number(current.at("minor"));
    version.revision = detail::whole_number(current.at("revision"));
    version.build = detail::whole_number(current.at("build"));
  });
  return version;
}

DynamicStructure get_browser_support_list() {
  debug_log::write("[API:get_browser_support_list]", LOG_NETWORK);
  network::request request("/api/client_browser_support?os_id=1&browser_support_version=1", web_host(),
                           config::instance().account_key.get());
  request.add_header(accept_header, accept_json);
  const network::response reply = request.perform(network::http_get);
  validate_response_status_code(reply, 200);
  return read_browser_support_list(reply);
}

DynamicStructure read_browser_support_list(const network::response& reply) {
  DynamicStructure table;
  read_reply(reply, "[API::get_browser_support_list]", LOG_SERVICE_ERRORS, false, [&](const json& doc) {
    table = structure_of(doc, "[API::get_browser_support_list]", LOG_SERVICE_ERRORS);
  });
  return table;
}

messages_result get_messages() {
  debug_log::write("[API:get_messages]", LOG_NETWORK);
  const network::response reply = post_form("/messages", api_host());
  validate_response_status_code(reply, 200);
  return read_messages(reply);
}

messages_result read_messages(const network::response& reply) {
  messages_result result;
  read_reply(reply, "[puller::get_messages]", LOG_NETWORK_ERRORS, true, [&](const json& doc) {
    for (const json& code : detail::array_member(doc, "messages"))
      result.messages.push_back(detail::whole_number(code));
    const auto state = doc.find("global_state");
    result.global_state = parse_user_global_state(state == doc.end() ? json() : first_state(*state));
  });
  return result;
}

DynamicStructure get_config() {
  debug_log::write("[API:get_config]", LOG_NETWORK);
  // The configuration may carry mirrored accounts' keys: its reply is never logged.
  const network::response reply = post_form("/config", api_host(), true);
  validate_response_status_code(reply, 200);
  return read_config(reply);
}

DynamicStructure read_config(const network::response& reply) {
  DynamicStructure settings;
  read_reply(reply, "[API::get_config]", LOG_NETWORK_ERRORS, true, [&](const json& doc) {
    if (const auto it = doc.find("config"); it != doc.end())
      settings = structure_of(*it, "[API::get_config]", LOG_NETWORK_ERRORS);
  });
  return settings;
}

std::vector<alert> get_alerts() {
  debug_log::write("[API:get_alerts]", LOG_NETWORK);
  const network::response reply = post_form("/api/alerts", web_host());
  validate_response_status_code(reply, 200);
  return read_alerts(reply);
}

std::vector<alert> read_alerts(const network::response& reply) {
  std::vector<alert> alerts;
  read_reply(reply, "[API::get_alerts]", LOG_NETWORK_ERRORS, true, [&](const json& doc) {
    for (const json& text : detail::array_member(doc, "alerts"))
      alerts.push_back(split_alert_text(text.get<std::string>()));
  });
  return alerts;
}

alert split_alert_text(const std::string& text) {
  debug_log::write("[API::get_alerts] Raw alert: " + text, LOG_NETWORK);
  alert result{text, {}};
  if (text.size() >= 3 && text.find("://") != std::string::npos) {
    const auto first = text.find('`');
    const auto last = text.rfind('`');
    if (first != std::string::npos && first != last) {
      result.url = text.substr(first + 1, last - first - 1);
      result.message = text.substr(0, first) + text.substr(last + 1);
    }
  }
  debug_log::write("[API::get_alerts] Final Alert message: " + result.message + " url: " + result.url, LOG_NETWORK);
  return result;
}

std::vector<web_notification> get_unread_web_notifications(const std::string& data_key) {
  debug_log::write("[API:get_unread_web_notifications]", LOG_NETWORK);
  const network::response reply = get_with_bearer("/api/resource/web_notifications?filter=unread", data_key);
  // By size: the subjects, bodies and meeting links are the user's.
  debug_log::write("[QVALERT] NetworkAPI::get_unread_web_notification() is getting response of " +
                       std::to_string(reply.body.size()) +
                       " bytes from server request \"/api/resource/web_notifications?filter=unread\"",
                   LOG_ERRORS);
  validate_response_status_code(reply, 200);
  return read_unread_web_notifications(reply);
}

std::vector<web_notification> read_unread_web_notifications(const network::response& reply) {
  std::vector<web_notification> notifications;
  read_reply(reply, "[API:get_web_notifications]", LOG_NETWORK_ERRORS, false, [&](const json& doc) {
    const auto read_one = [&](const json& element) {
      // A negative, fractional or missing id would break the caller's
      // new-or-old test: that notification alone is left out.
      std::optional<std::uint64_t> id;
      if (element.is_object()) {
        const auto it = element.find("id");
        id = it == element.end() ? std::nullopt : detail::non_negative_integer(*it);
        if (!id) {
          debug_log::write(
              "[API:get_web_notifications] skipped a notification whose id is not a whole non-negative "
              "number: " +
                  (it == element.end() ? std::string("none")
                   : it->is_number()   ? it->dump()
                                       : std::string(it->type_name())),
              LOG_NETWORK_ERRORS);
          return;
        }
      }
      const json& content = element.at("content");
      web_notification n;
      n.subject = content.at("subject").get<std::string>();
      n.body = content.at("body").get<std::string>();
      n.id = *id;
      const auto icon = content.find("icon");
      const auto expires = element.find("expires_at");
      const auto data = content.find("data");
      std::string meeting_url;
      if (data != content.end() && data->is_object()) {
        if (const auto it = data->find("meeting_url"); it != data->end() && it->is_string())
          meeting_url = it->get<std::string>();
      }
      const bool meeting_icon = icon != content.end() && icon->is_string() && *icon == "meeting";
      const std::string expiry = expires != element.end() && expires->is_string() ? expires->get<std::string>() : "";
      if (meeting_icon && !expiry.empty() && !meeting_url.empty()) n.meeting.emplace(expiry, meeting_url);
      notifications.push_back(std::move(n));
      debug_log::write("[QVALERT] NetworkAPI::get_unread_web_notification() has added to notifications(" +
                           std::to_string(notifications.size()) + ") \"" + notifications.back().subject + "\"",
                       LOG_ERRORS | LOG_USER_3);
    };
    if (doc.is_array() || doc.is_object()) {
      for (const json& element : doc) read_one(element);
    } else if (!doc.is_null()) {
      read_one(doc);
    }
    debug_log::write("[QVALERT] NetworkAPI::get_unread_web_notification() notifications size: " +
                         std::to_string(notifications.size()),
                     LOG_ERRORS);
  });
  return notifications;
}

UserGlobalState get_user_global_state(const std::string& data_key) {
  debug_log::write("[API:get_user_global_state]", LOG_NETWORK);
  const network::response reply = get_with_bearer("/api/resource/user_global_states", data_key);
  validate_response_status_code(reply, 200);
  return read_user_global_state(reply);
}

UserGlobalState read_user_global_state(const network::response& reply) {
  UserGlobalState state;
  read_reply(reply, "[API::get_user_global_state]", LOG_NETWORK_ERRORS, false,
             [&](const json& doc) { state = parse_user_global_state(first_state(doc)); });
  return state;
}

}  // namespace QVCore::Network::API

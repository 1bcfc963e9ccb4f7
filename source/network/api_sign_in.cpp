// The sign-in endpoints: by token, by team key and the silent confirmation.
#include "network/api_sign_in.h"

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/debug_log.h"
#include "network/api.h"
#include "network/detail/json_read.h"
#include "network/request.h"

namespace QVCore::Network::API {
namespace {

using nlohmann::json;

constexpr log_level entry_level = LOG_NETWORK | LOG_SERVICE;
constexpr log_level failure_level = LOG_ERRORS | LOG_NETWORK | LOG_SERVICE;

activation_result read_activation(const json& reply) {
  activation_result result;
  result.account_key = reply.at("account_key").get<std::string>();
  // A present data key must be a string; a path of another kind is dropped.
  if (const auto it = reply.find("data_key"); it != reply.end()) result.data_key = it->get<std::string>();
  if (const auto it = reply.find("after_activation_path"); it != reply.end() && it->is_string())
    result.after_activation_path = it->get<std::string>();
  // Whose account it is, for the user's question; anything but a text is none.
  if (const auto it = reply.find("email"); it != reply.end() && it->is_string()) result.email = it->get<std::string>();
  if (const auto it = reply.find("name"); it != reply.end() && it->is_string()) result.name = it->get<std::string>();
  return result;
}

}  // namespace

activation_result perform_activate(const std::string& team_key) {
  debug_log::write("[API::perform_activate]", entry_level);
  config& settings = config::instance();
  network::request request("/activate", web_host(), settings.account_key.get());
  request.mark_credentials();
  request.add_header(accept_header, accept_json);
  request.add_param("computer[brand]", settings.computer_brand.get());
  request.add_param("computer[make]", settings.computer_make.get());
  request.add_param("computer[model]", settings.computer_model.get());
  request.add_param("computer[platform_version]", settings.platform_version.get());
  if (!team_key.empty()) request.add_param("enterprise_team_key", team_key);
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 200, true);
  return read_activate_reply(reply);
}

activation_result read_activate_reply(const network::response& reply) {
  activation_result result;
  read_reply(
      reply, "[API::perform_activate]", failure_level, true, [&](const json& doc) { result = read_activation(doc); },
      true);
  return result;
}

std::string activate_enterprise(const std::string& team_key) {
  debug_log::write("[API::activate_enterprise]", entry_level);
  return perform_activate(team_key).account_key;
}

std::string activate_silent() {
  debug_log::write("[API::activate_silent]", entry_level);
  return perform_activate("").account_key;
}

activation_result activate_with_token(const std::string& token) {
  debug_log::write("[API::activate_with_token]", entry_level);
  config& settings = config::instance();
  network::request request("/qvx/activation", web_host(), settings.account_key.get());
  request.mark_credentials();
  request.add_header(accept_header, accept_json);
  request.add_header(content_type_header, "application/json");
  const json body = {{"client_version", network::client_version},
                     {"computer",
                      {{"brand", settings.computer_brand.get()},
                       {"make", settings.computer_make.get()},
                       {"model", settings.computer_model.get()},
                       {"platform_version", settings.platform_version.get()}}},
                     {"computer_name", settings.computer_name.get()},
                     {"os_id", network::os_id},
                     {"os_username", settings.os_username.get()},
                     {"token", token}};
  request.body = detail::compact_json(body, "[API::activate_with_token]", failure_level, true);
  const network::response reply = request.perform(network::http_post);
  validate_response_status_code(reply, 200, true);
  return read_token_activation_reply(reply);
}

activation_result read_token_activation_reply(const network::response& reply) {
  activation_result result;
  read_reply(
      reply, "[API::activate_with_token]", failure_level, false,
      [&](const json& doc) { result = read_activation(doc); }, true);
  return result;
}

}  // namespace QVCore::Network::API

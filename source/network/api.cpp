// What every endpoint shares: hosts, status checks, the error array, reading replies, downloads.
#include "network/api.h"

#include "core/config.h"
#include "core/debug_log.h"
#include "core/json_depth.h"
#include "core/text_catalogue.h"
#include "network/download.h"
#include "network/exception.h"

namespace QVCore::Network::API {

std::string web_host() { return config::instance().url.get(); }

std::string api_host() {
  std::string host = config::instance().api_url.get();
  return host.empty() ? web_host() : host;
}

std::string bearer_value(const std::string& data_key) { return "Bearer: " + data_key; }

void validate_response_status_code(const network::response& reply, int expected, bool credentials) {
  if (reply.http_code == expected) return;
  debug_log::write("[API::validate_response_status_code] Received incorrect HTTP status code. Got: " +
                       std::to_string(reply.http_code) + "Expected: " + std::to_string(expected),
                   LOG_ERRORS | LOG_NETWORK);
  debug_log::write("\tHTTP_CODE: " + std::to_string(reply.http_code), LOG_NETWORK);
  debug_log::write("\tBODY: " + (credentials ? std::string("[redacted]") : reply.body), LOG_NETWORK);
  throw UnexpectedHTTPCode(reply.http_code, get_text_for_key("status_error_invalid_response"));
}

void throw_exception_if_qv_error_present(const nlohmann::json& reply) {
  if (!reply.is_object()) return;
  auto c = reply.find("c");
  if (c == reply.end() || !c->is_array() || c->size() < 2) return;
  const auto& first = (*c)[0];
  const auto& second = (*c)[1];
  std::uint64_t code = first.is_number_unsigned()                                    ? first.get<std::uint64_t>()
                       : first.is_number_integer() && first.get<std::int64_t>() >= 0 ? first.get<std::uint64_t>()
                                                                                     : 0;
  const std::string code_text = second.is_string() ? second.get<std::string>() : std::string();
  std::string message = "No error message provided in QV response.";
  // A present message must be a string: get<> throws the library's type error.
  if (reply.contains("error"))
    message = reply.at("error").get<std::string>();
  else if (reply.contains("message"))
    message = reply.at("message").get<std::string>();
  debug_log::write(
      "[API::throw_exception_if_qv_error_present] " + message + " [" + std::to_string(code) + ", " + code_text + "]",
      LOG_NETWORK);
  switch (code) {
    case 0:
      return;
    case 4:
      throw InvalidKey(message);
    case 5:
      throw TwoFactorRequired(message);
    case 1:
    case 2:
    case 3:
      throw Exception(message);
    default:
      throw Exception(format_text_for_key("status_error_invalid_qvcode", std::to_string(code), "", "") + " : " +
                      message);
  }
}

void download_file(const std::string& path, const std::string& output_path) {
  debug_log::write("[API:download_file]", LOG_NETWORK);
  network::request request(path, web_host(), config::instance().account_key.get());
  const network::response reply = request.perform_download_request(output_path, network::installer_download());
  try {
    validate_response_status_code(reply, 200);
  } catch (const UnexpectedHTTPCode&) {
    network::discard_download(output_path);  // the error page is no installer
    throw;
  }
}

void read_reply(const network::response& reply, const char* failure_prefix, log_level failure_level, bool error_array,
                const std::function<void(const nlohmann::json&)>& read, bool credentials) {
  try {
    // The walks over a document (writing it out, converting it, comparing
    // it) recurse once per level.
    const nlohmann::json document = qv::parse_json_within_depth(reply.body, max_reply_depth);
    if (error_array) throw_exception_if_qv_error_present(document);
    read(document);
  } catch (const qv::json_too_deep&) {
    debug_log::write(std::string(failure_prefix) + " Refused a reply nested deeper than " +
                         std::to_string(max_reply_depth) + " levels",
                     failure_level);
    throw ParseError(get_text_for_key("status_error_invalid_response"));
  } catch (const nlohmann::json::exception& e) {
    const std::string text = credentials ? "error id " + std::to_string(e.id) : std::string(e.what());
    debug_log::write(std::string(failure_prefix) + " Caught nlohmann::json::exception: " + text, failure_level);
    throw ParseError(get_text_for_key("status_error_invalid_response"));
  }
}

}  // namespace QVCore::Network::API

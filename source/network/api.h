// What every endpoint of the web service shares: the host choice, the status
// check, the service's error array and the one generic download.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

#include "QVCore/qv_dynamic_structure.h"
#include "core/log_level.h"

#include "network/request.h"

namespace QVCore::Network::API {

// The web host (`url`) and the API host (`api_url`, else `url`).
std::string web_host();
std::string api_host();

inline constexpr const char* accept_header = "Accept";
inline constexpr const char* accept_json = "application/json";
inline constexpr const char* content_type_header = "Content-Type";
inline constexpr const char* content_type_json = "application/json; charset=utf-8";
// "Bearer: " + the data key: the service expects the colon.
std::string bearer_value(const std::string& data_key);

// Throws UnexpectedHTTPCode unless the reply has the expected status. A
// request that carries credentials has its reply body left out of the log.
void validate_response_status_code(const network::response& reply, int expected, bool credentials = false);

// Maps the service's error array ("c": [code, text]) onto the exceptions.
void throw_exception_if_qv_error_present(const nlohmann::json& reply);

// The most containers a reply may nest: the configuration loader's bound.
inline constexpr int max_reply_depth = DynamicStructure::max_json_depth;

// Parses the reply body, checks the error array when `error_array` is set, and
// hands the document to `read`. Any error of the JSON library on the way
// becomes ParseError after the endpoint's line: `failure_prefix` + " Caught
// nlohmann::json::exception: " + the library's text (for a reply that
// carries credentials, only the error's id: the text can quote the reply).
// A reply nested deeper than max_reply_depth is refused the same way before
// anything reads it.
void read_reply(const network::response& reply, const char* failure_prefix, log_level failure_level, bool error_array,
                const std::function<void(const nlohmann::json&)>& read, bool credentials = false);

// GET `path` on the web host into `output_path`; status 200 expected. A
// binary (the installer): no content encoding, at most
// transfer_settings::max_installer_bytes. Any failure removes the file.
void download_file(const std::string& path, const std::string& output_path);

}  // namespace QVCore::Network::API

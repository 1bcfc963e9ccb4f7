// Strict readers for members of service replies. Each throws an error of the
// JSON library, which the endpoint turns into ParseError after its line.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/log_level.h"

namespace QVCore::Network::API::detail {

// A JSON number as an int, a fraction cut off. Text, booleans and the rest
// are a type error ("type must be number, but is ..."); a value an int
// cannot hold is an out-of-range error, never a wrapped number.
int whole_number(const nlohmann::json& value);

// A JSON number that is a non-negative whole number below 2^64 (12 or 12.0);
// none for anything else (12.7, -1, 1e30, "12", null).
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value);

// The named member of an object, which must be an array ("type must be
// array, but is ..."); a missing member is the library's out-of-range error.
const nlohmann::json& array_member(const nlohmann::json& object, const char* name);

// The compact JSON text of a body. Text that is not UTF-8 cannot be sent:
// ParseError after the endpoint's line (`failure_prefix` + " Caught
// nlohmann::json::exception: " + the library's text, or only the error's id
// for a body that carries credentials). A body nested deeper than
// max_reply_depth is refused the same way (`failure_prefix` + " Refused a
// body nested deeper than 512 levels") before it is walked.
std::string compact_json(const nlohmann::json& value, const char* failure_prefix, log_level failure_level,
                         bool credentials = false);

}  // namespace QVCore::Network::API::detail

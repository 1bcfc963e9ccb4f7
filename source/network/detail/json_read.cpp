// Strict readers for the members of service replies.
#include "network/detail/json_read.h"

#include <cmath>
#include <limits>

#include "core/debug_log.h"
#include "core/json_depth.h"
#include "core/text_catalogue.h"
#include "network/api.h"
#include "network/exception.h"

namespace QVCore::Network::API::detail {
namespace {

using nlohmann::json;

[[noreturn]] void not_a_number(const json& value) {
  throw json::type_error::create(302, "type must be number, but is " + std::string(value.type_name()), &value);
}

[[noreturn]] void out_of_range(const json& value, const char* what) {
  throw json::out_of_range::create(406, std::string("number ") + value.dump() + " is " + what, &value);
}

}  // namespace

int whole_number(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) out_of_range(value, "too large");
    return static_cast<int>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) out_of_range(value, "too large");
    return static_cast<int>(n);
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
      out_of_range(value, "too large");
    return static_cast<int>(d);
  }
  not_a_number(value);
}

std::optional<std::uint64_t> non_negative_integer(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 2^64 exactly is the first double past the range.
    if (d >= 0 && d < 18446744073709551616.0 && std::trunc(d) == d) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

const json& array_member(const json& object, const char* name) {
  const json& member = object.at(name);
  if (!member.is_array())
    throw json::type_error::create(302, "type must be array, but is " + std::string(member.type_name()), &member);
  return member;
}

std::string compact_json(const json& value, const char* failure_prefix, log_level failure_level, bool credentials) {
  // Writing out recurses once per level: a body nested deeper than a reply
  // may be is refused before that walk.
  if (qv::json_nests_deeper_than(value, max_reply_depth)) {
    debug_log::write(std::string(failure_prefix) + " Refused a body nested deeper than " +
                         std::to_string(max_reply_depth) + " levels",
                     failure_level);
    throw ParseError(get_text_for_key("status_error_invalid_response"));
  }
  try {
    return value.dump();
  } catch (const json::exception& e) {
    const std::string text = credentials ? "error id " + std::to_string(e.id) : std::string(e.what());
    debug_log::write(std::string(failure_prefix) + " Caught nlohmann::json::exception: " + text, failure_level);
    throw ParseError(get_text_for_key("status_error_invalid_response"));
  }
}

}  // namespace QVCore::Network::API::detail

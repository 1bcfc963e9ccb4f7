// Reading the user global state from a reply.
#include "network/parse_user_global_state.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "network/exception.h"

namespace QVCore::Network::API {
namespace {

using nlohmann::json;

[[noreturn]] void invalid() { throw ParseError(get_text_for_key("status_error_invalid_response")); }

// A whole number (not a fraction) that fits the member's int.
std::optional<int> whole_int(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(n);
  }
  const auto n = it->get<std::int64_t>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(n);
}

void take_bool(const json& object, const char* name, bool& into) {
  const auto it = object.find(name);
  if (it != object.end() && it->is_boolean()) into = it->get<bool>();
}

}  // namespace

UserGlobalState parse_user_global_state(const json& value) {
  if (!value.is_null() && !value.is_object()) invalid();
  static const json empty = json::object();
  const json& object = value.is_null() ? empty : value;

  UserGlobalState state;
  const auto type = object.find("state_type");
  if (type == object.end() || type->is_null()) {
    state.state_type = 0;
    state.raw_json = "{\"state_type\": 0}";
  } else if (type->is_number_integer() && (*type == 1 || *type == 2)) {
    state.state_type = type->get<int>();
    try {
      state.raw_json = object.dump();
    } catch (const json::exception&) {
      invalid();  // text that is not UTF-8
    }
  } else {
    invalid();
  }

  state.start_time_epoch = whole_int(object, "start_time_epoch");
  state.expiration = whole_int(object, "expiration");
  const auto updated = whole_int(object, "updated_at_epoch");
  state.updated_at_epoch = updated ? *updated : static_cast<int>(qv::now() / qv::ticks_per_second);
  state.block_apps_sites = state.state_type == 1 || state.state_type == 2;

  if (const auto inner = object.find("state"); inner != object.end() && inner->is_object()) {
    take_bool(*inner, "block_apps_sites", state.block_apps_sites);
    take_bool(*inner, "is_timer", state.is_timer);
    take_bool(*inner, "strict_focus", state.strict_focus);
  }
  // The top level wins over "state".
  take_bool(object, "strict_focus", state.strict_focus);
  take_bool(object, "originator", state.originator);
  return state;
}

}  // namespace QVCore::Network::API

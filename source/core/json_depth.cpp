// Parsing JSON with a bound on its nesting.
#include "core/json_depth.h"

#include <utility>
#include <vector>

namespace qv {

nlohmann::json parse_json_within_depth(std::string_view text, int max_depth) {
  using event = nlohmann::json::parse_event_t;
  // The callback's depth is that of the container being opened: 0 for the
  // outermost one.
  return nlohmann::json::parse(text, [max_depth](int depth, event e, nlohmann::json&) {
    if ((e == event::object_start || e == event::array_start) && depth >= max_depth) throw json_too_deep{};
    return true;
  });
}

bool json_nests_deeper_than(const nlohmann::json& value, int max_depth) {
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    if (!container->is_structured()) continue;
    if (depth > max_depth) return true;
    // An object's elements are its members' values.
    for (const nlohmann::json& element : *container) pending.emplace_back(&element, depth + 1);
  }
  return false;
}

}  // namespace qv

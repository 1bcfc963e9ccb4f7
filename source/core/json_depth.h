// JSON documents of bounded nesting. nlohmann's parser keeps its own stack,
// but copying, comparing and writing out a document recurse once per level,
// so a document from outside is refused past a bound before anything walks
// it, and a document built inside is measured without recursion.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace qv {

// A text or document nested deeper than the bound it was read against.
class json_too_deep : public std::runtime_error {
 public:
  json_too_deep() : std::runtime_error("JSON nested too deeply") {}
};

// Parses JSON text that nests at most `max_depth` arrays and objects inside
// one another; the first container past that throws json_too_deep before
// anything deeper is built. Other faults throw the library's parse_error.
nlohmann::json parse_json_within_depth(std::string_view text, int max_depth);

// Whether the document nests more than `max_depth` arrays and objects
// inside one another ([] is one level, a number none). Counted without
// recursion; stops at the first container past the bound.
bool json_nests_deeper_than(const nlohmann::json& value, int max_depth);

}  // namespace qv

#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A document built in code, nested `levels` arrays deep, without recursion.
json built_nested(int levels) {
  json value = 1;
  for (int i = 0; i < levels; ++i) value = json::array({std::move(value)});
  return value;
}

TEST(JsonDepth, TextIsReadUpToTheBoundAndRefusedPastItBeforeAnythingDeeperIsBuilt) {
  EXPECT_EQ(qv::parse_json_within_depth(nested_arrays(3), 3), json::parse("[[[]]]"));
  EXPECT_EQ(qv::parse_json_within_depth(R"({"a":{"b":[1]}})", 3), json::parse(R"({"a":{"b":[1]}})"));
  EXPECT_EQ(qv::parse_json_within_depth("17", 0), json(17));
  EXPECT_THROW(qv::parse_json_within_depth(nested_arrays(4), 3), qv::json_too_deep);
  EXPECT_THROW(qv::parse_json_within_depth(R"({"a":{"b":{"c":{}}}})", 3), qv::json_too_deep);
  // Far past any stack, and unclosed: refused at the bound, not walked.
  EXPECT_THROW(qv::parse_json_within_depth(std::string(1'000'000, '['), 512), qv::json_too_deep);
  EXPECT_THROW(qv::parse_json_within_depth("[1,", 512), json::parse_error);
  EXPECT_THROW(qv::parse_json_within_depth("\"\xff\"", 512), json::parse_error);
}

TEST(JsonDepth, DepthOfABuiltDocumentIsCountedWithoutRecursion) {
  EXPECT_FALSE(qv::json_nests_deeper_than(json(5), 0));
  EXPECT_TRUE(qv::json_nests_deeper_than(json::array(), 0));
  EXPECT_FALSE(qv::json_nests_deeper_than(json::parse(R"([1,{"a":[2]},[]])"), 3));
  EXPECT_TRUE(qv::json_nests_deeper_than(json::parse(R"([1,{"a":[{}]},[]])"), 3));
  EXPECT_FALSE(qv::json_nests_deeper_than(built_nested(512), 512));
  EXPECT_TRUE(qv::json_nests_deeper_than(built_nested(200'000), 512));
}

}  // namespace

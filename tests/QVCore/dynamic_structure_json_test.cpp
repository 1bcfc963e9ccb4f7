#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "QVCore/qv_dynamic_structure.h"

namespace {

using DS = DynamicStructure;
using nlohmann::json;

DS from(const char* text) { return DS::FromJson(json::parse(text)); }

std::string written(const DS& value) {
  std::ostringstream out;
  DS::Write(out, value);
  return out.str();
}

TEST(DynamicStructureJson, SelfTestDocument) {
  DS value = from(R"({ "happy": true, "pi": 3.141, "name":"Tim", "integer":42, "array":[ true, 3.141, "Tim", 42 ] })");
  ASSERT_EQ(value.GetType(), DS::StructureType);
  EXPECT_EQ(value.Size(), 5u);
  EXPECT_EQ(value.GetMember("happy").GetType(), DS::BooleanType);
  EXPECT_TRUE(value.GetMember("happy").AsBoolean());
  EXPECT_EQ(value.GetMember("integer").GetType(), DS::IntegerType);
  EXPECT_EQ(value.GetMember("integer").AsInteger(), 42);
  EXPECT_EQ(value.GetMember("pi").GetType(), DS::FloatType);
  EXPECT_NEAR(value.GetMember("pi").AsFloat(), 3.141, 0.00001);
  EXPECT_EQ(value.GetMember("name").AsString(), "Tim");
  const DS& array = value.GetMember("array");
  ASSERT_EQ(array.GetType(), DS::ArrayType);
  ASSERT_EQ(array.Size(), 4u);
  EXPECT_EQ(array.GetElement(0).GetType(), DS::BooleanType);
  EXPECT_EQ(array.GetElement(1).GetType(), DS::FloatType);
  EXPECT_EQ(array.GetElement(2).GetType(), DS::StringType);
  EXPECT_EQ(array.GetElement(3).GetType(), DS::IntegerType);
  EXPECT_EQ(value.GetMember("missing").GetType(), DS::NilType);
}

TEST(DynamicStructureJson, EmptyContainersAndNullsBecomeNil) {
  EXPECT_EQ(from("{}").GetType(), DS::NilType);
  EXPECT_EQ(from("[]").GetType(), DS::NilType);
  EXPECT_EQ(from("null").GetType(), DS::NilType);
  DS value = from(R"({"o": {}, "a": [], "n": null})");
  ASSERT_EQ(value.Size(), 3u);
  EXPECT_EQ(value.GetMember("o").GetType(), DS::NilType);
  EXPECT_EQ(value.GetMember("a").GetType(), DS::NilType);
  EXPECT_EQ(value.GetMember("n").GetType(), DS::NilType);
  // An array takes no nil: such elements are left out, the rest kept in order.
  DS list = from(R"([null, "a", [], {}, 1, [null]])");
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.GetElement(0).AsString(), "a");
  EXPECT_EQ(list.GetElement(1).AsInteger(), 1);
  EXPECT_EQ(from("[null]").GetType(), DS::NilType);
}

TEST(DynamicStructureJson, Numbers) {
  EXPECT_EQ(from("5000000000").AsInteger(), 5'000'000'000);
  EXPECT_EQ(from("-9223372036854775808").AsInteger(), INT64_MIN);
  // Unsigned values above the signed range keep their low 64 bits.
  EXPECT_EQ(from("18446744073709551615").AsInteger(), -1);
  EXPECT_EQ(from("600.0").GetType(), DS::FloatType);
  EXPECT_EQ(from("1e300").GetType(), DS::FloatType);
  EXPECT_TRUE(from("1e300").AsBoolean());
}

TEST(DynamicStructureJson, DeepDocumentsAreRefusedNotFatal) {
  const std::string deep = std::string(100'000, '[') + "1" + std::string(100'000, ']');
  EXPECT_THROW(DS::FromJson(json::parse(deep)), std::length_error);
  const int depth = DS::max_json_depth;
  const std::string fits = std::string(depth, '[') + "1" + std::string(depth, ']');
  EXPECT_EQ(DS::FromJson(json::parse(fits)).GetType(), DS::ArrayType);
}

TEST(DynamicStructureWrite, Scalars) {
  EXPECT_EQ(written(DS()), "null");
  EXPECT_EQ(written(DS(-42)), "-42");
  EXPECT_EQ(written(DS(2.5f)), "2.50000");
  EXPECT_EQ(written(DS(0.5f)), "0.50000");
  EXPECT_EQ(written(DS(3.141f)), "3.14100");
  EXPECT_EQ(written(DS(true)), "true");
  EXPECT_EQ(written(DS(false)), "false");
}

TEST(DynamicStructureWrite, FloatsThatAreNotFiniteAreNull) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    EXPECT_EQ(written(DS(value)), "null") << value;
    DS document;
    document.AddMember("value", DS(value));
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(written(document))) << written(document);
    EXPECT_TRUE(parsed["value"].is_null());
  }
  // A number past a float's range reads as an infinity: the document is
  // written back as JSON all the same.
  EXPECT_EQ(written(from(R"({"big":1e39})")), "{\n\t\"big\":null\n}");
  EXPECT_EQ(written(DS(-0.0f)), "-0.00000");
}

TEST(DynamicStructureWrite, TextEscaping) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"/", "\"/\""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(written(DS::FromString(r.in)), r.out);
    EXPECT_EQ(json::parse(written(DS::FromString(r.in))).get<std::string>(), r.in);
  }
}

TEST(DynamicStructureWrite, InvalidUtf8StillParses) {
  const std::string bad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80x", "\xE2\x82"};
  for (const auto& t : bad) {
    const std::string out = written(DS::FromString(t));
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(out)) << out;
    EXPECT_NE(parsed.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
  }
  EXPECT_EQ(written(DS::FromString("a\xFF"
                                   "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(DynamicStructureWrite, Containers) {
  DS one;
  one.AddMember("a", DS(1));
  EXPECT_EQ(written(one), "{\n\t\"a\":1\n}");

  DS two;
  two.AddMember("a", DS(1));
  DS& list = two.AddMember("b", DS());
  list.PushBack(DS::FromString("x"));
  list.PushBack(DS::FromString("y"));
  EXPECT_EQ(written(two), "{\n\t\"a\":1,\n\t\"b\":[\n\t\t\"x\",\n\t\t\"y\"\n\t]\n}");

  DS nested;
  nested.AddMember("q\"", DS()).AddMember("in", DS(false));
  EXPECT_EQ(written(nested), "{\n\t\"q\\\"\":{\n\t\t\"in\":false\n\t}\n}");
}

TEST(DynamicStructureWrite, RoundTripThroughTheJsonLibrary) {
  const char* text = R"({"k":"v \"q\" \\","n":-3,"b":true,"l":["a","b"],"s":{"x":1}})";
  DS value = from(text);
  EXPECT_EQ(json::parse(written(value)), json::parse(text));
}

}  // namespace

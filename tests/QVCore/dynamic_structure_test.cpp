#include "QVCore/qv_dynamic_structure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using DS = DynamicStructure;
using ::testing::HasSubstr;

DS text(const char* t) { return DS::FromString(t); }

TEST(DynamicStructure, ConstructionGivesTheKinds) {
  EXPECT_EQ(DS().GetType(), DS::NilType);
  EXPECT_EQ(DS(std::int64_t{5}).GetType(), DS::IntegerType);
  EXPECT_EQ(DS(7).GetType(), DS::IntegerType);  // any integer type
  EXPECT_EQ(DS(0.5f).GetType(), DS::FloatType);
  EXPECT_EQ(DS(true).GetType(), DS::BooleanType);
  EXPECT_EQ(text("x").GetType(), DS::StringType);
  EXPECT_EQ(DS().Size(), 0u);
  EXPECT_EQ(text("abc").Size(), 0u);
}

TEST(DynamicStructure, ScalarConversionTable) {
  struct row {
    DS value;
    std::int64_t as_integer;
    float as_float;
    std::string as_string;
    bool as_boolean;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const row rows[] = {
      {DS(), 0, 0.0f, "", false},
      {DS(42), 42, 42.0f, "42", true},
      {DS(-17), -17, -17.0f, "-17", true},
      {DS(0), 0, 0.0f, "0", false},
      {DS(3.141f), 3, 3.141f, "3.141", true},
      {DS(-2.75f), -2, -2.75f, "-2.75", true},
      {DS(0.5f), 0, 0.5f, "0.5", true},
      {DS(1234567.0f), 1234567, 1234567.0f, "1.23457e+06", true},
      {DS(0.000001f), 0, 0.000001f, "1e-06", false},
      {DS(-0.000001f), 0, -0.000001f, "-1e-06", false},
      {DS(0.00001f), 0, 0.00001f, "1e-05", true},
      {DS(true), 1, 1.0f, "true", true},
      {DS(false), 0, 0.0f, "false", false},
      {text("123abc"), 123, 123.0f, "123abc", false},
      {text("  -45 tail"), -45, -45.0f, "  -45 tail", false},
      {text("abc"), 0, 0.0f, "abc", false},
      {text("2.5"), 2, 2.5f, "2.5", false},
      {text("99999999999999999999"), max, 1e20f, "99999999999999999999", false},
      {text("-99999999999999999999"), min, -1e20f, "-99999999999999999999", false},
      {text("1"), 1, 1.0f, "1", true},
      {text("true"), 0, 0.0f, "true", true},
      {text("TRUE"), 0, 0.0f, "TRUE", false},
      {text("True"), 0, 0.0f, "True", false},
      {text("yes"), 0, 0.0f, "yes", false},
      {text("0"), 0, 0.0f, "0", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("value " + r.as_string);
    EXPECT_EQ(r.value.AsInteger(), r.as_integer);
    EXPECT_FLOAT_EQ(r.value.AsFloat(), r.as_float);
    EXPECT_EQ(r.value.AsString(), r.as_string);
    EXPECT_EQ(r.value.AsBoolean(), r.as_boolean);
  }
}

TEST(DynamicStructure, FloatEdgesDoNotMisbehave) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(DS(nan).AsBoolean());
  EXPECT_EQ(DS(nan).AsInteger(), 0);
  EXPECT_EQ(DS(inf).AsInteger(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(DS(-inf).AsInteger(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(DS(1e30f).AsInteger(), std::numeric_limits<std::int64_t>::max());
}

TEST(DynamicStructure, CopiesAreDeep) {
  DS original;
  original.AddMember("name", text("Tim"));
  original.AddMember("list", DS()).PushBack(DS(1));
  DS copy(original);
  copy.GetMember("name") = text("Tom");
  copy.GetMember("list").PushBack(DS(2));
  EXPECT_EQ(original.GetMember("name").AsString(), "Tim");
  EXPECT_EQ(original.GetMember("list").Size(), 1u);
  EXPECT_EQ(copy.GetMember("list").Size(), 2u);

  DS assigned;
  assigned.Assign(original);
  original.Clear();
  EXPECT_EQ(original.GetType(), DS::NilType);
  EXPECT_EQ(assigned.GetMember("name").AsString(), "Tim");
}

TEST(DynamicStructure, AssignFromOwnMember) {
  DS outer;
  outer.AddMember("inner", DS()).AddMember("leaf", DS(5));
  outer.Assign(outer.GetMember("inner"));
  EXPECT_EQ(outer.Size(), 1u);
  EXPECT_EQ(outer.GetMember("leaf").AsInteger(), 5);

  DS list;
  list.PushBack(DS(1));
  list.PushBack(list.GetElement(0));  // appending one of its own elements
  EXPECT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.GetElement(1).AsInteger(), 1);

  DS holder;
  holder.AddMember("a", text("x"));
  holder.SetMember("b", holder.GetMember("a"));
  EXPECT_EQ(holder.GetMember("b").AsString(), "x");
}

TEST(DynamicStructure, NilBecomesAContainerOnFirstUse) {
  DS array;
  DS& element = array.PushBack(text("first"));
  EXPECT_EQ(array.GetType(), DS::ArrayType);
  EXPECT_EQ(element.AsString(), "first");
  array.PushBack(DS(2));
  ASSERT_EQ(array.Size(), 2u);
  EXPECT_EQ(array.GetElement(0).AsString(), "first");
  EXPECT_EQ(array.GetElement(1).AsInteger(), 2);

  DS structure;
  structure.AddMember("a", DS(1));
  EXPECT_EQ(structure.GetType(), DS::StructureType);
  DS other;
  other.SetMember("b", DS(2));
  EXPECT_EQ(other.GetType(), DS::StructureType);
}

TEST(DynamicStructure, SetMemberReplacesAndKeepsOneMember) {
  DS s;
  s.AddMember("key", DS(1));
  s.SetMember("key", text("two"));
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_EQ(s.GetMember("key").AsString(), "two");
}

TEST(DynamicStructure, MemberLookupIsExactAndMissesGiveNil) {
  DS s;
  s.AddMember("Name", text("exact"));
  EXPECT_EQ(s.GetMemberOrNil("Name").AsString(), "exact");
  EXPECT_EQ(s.GetMemberOrNil("name").GetType(), DS::NilType);
  EXPECT_EQ(s.GetMemberOrNil("Name ").GetType(), DS::NilType);
  EXPECT_EQ(DS().GetMemberOrNil("anything").GetType(), DS::NilType);

  // The spare value of a miss is emptied each time, and writing to it adds
  // nothing to the structure.
  DS& spare = s.GetMember("missing");
  EXPECT_EQ(spare.GetType(), DS::NilType);
  spare = DS(99);
  EXPECT_EQ(s.GetMember("other").GetType(), DS::NilType);
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_EQ(s.GetMemberOrNil("missing").GetType(), DS::NilType);
}

TEST(DynamicStructure, MissesOnSeveralThreadsDoNotShareTheSpare) {
  DS s;
  s.AddMember("present", DS(1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&s, t] {
      for (int i = 0; i < 2000; ++i) {
        DS& spare = s.GetMember("missing");
        EXPECT_EQ(spare.GetType(), DS::NilType);
        spare = DS(t);
      }
    });
  for (auto& thread : threads) thread.join();
}

TEST(DynamicStructureDeath, MisuseEndsTheProcess) {
  const auto failed = HasSubstr("Error Condition Failed");
  DS array;
  array.PushBack(DS(1));
  DS structure;
  structure.AddMember("a", DS(1));
  DS empty_text = text("");

  EXPECT_DEATH(empty_text.AsInteger(), failed);
  EXPECT_DEATH(empty_text.AsFloat(), failed);
  EXPECT_DEATH(array.AsInteger(), failed);
  EXPECT_DEATH(structure.AsFloat(), failed);
  EXPECT_DEATH(array.AsString(), failed);
  EXPECT_DEATH(structure.AsBoolean(), failed);
  EXPECT_DEATH(structure.PushBack(DS(1)), failed);
  EXPECT_DEATH(array.PushBack(DS()), failed);
  EXPECT_DEATH(array.AddMember("a", DS(1)), failed);
  EXPECT_DEATH(array.SetMember("a", DS(1)), failed);
  EXPECT_DEATH(structure.AddMember("a", DS(2)), failed);
  EXPECT_DEATH(array.GetMemberOrNil("a"), failed);
  EXPECT_DEATH(DS().GetMember("a"), failed);
  EXPECT_DEATH(structure.GetElement(0), failed);
  EXPECT_DEATH(array.GetElement(1), failed);
}

TEST(DynamicStructure, EmptyTextConvertsWithoutAFatalCheck) {
  // Only the numeric conversions refuse an empty text.
  EXPECT_EQ(text("").AsString(), "");
  EXPECT_FALSE(text("").AsBoolean());
}

}  // namespace

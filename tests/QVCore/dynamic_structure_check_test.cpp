#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "QVCore/qv_error.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(CheckErrorCondition, FalseConditionReturns) {
  check_error_condition(false, "nothing wrong: %d %s", 1, "two");
  // A message longer than the buffer is cut, not overrun.
  const std::string long_text(10'000, 'x');
  check_error_condition(false, "%s", long_text.c_str());
  SUCCEED();
}

TEST(CheckErrorConditionDeath, TrueConditionIsAnAssertionFailureInEveryBuild) {
  // The message itself is written nowhere; the assertion names the check.
  EXPECT_DEATH(check_error_condition(true, "secret detail %d", 42),
               AllOf(HasSubstr("0 && buffer && \"Error Condition Failed\""), HasSubstr("qv_error.cpp"),
                     Not(HasSubstr("secret detail"))));
}

}  // namespace

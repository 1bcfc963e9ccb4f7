// The start-up self tests as the log shows them: all pass in UTC; in a zone
// whose summer falls in January the cases that compose standard time and
// format by the zone's rules fail, one line per failed check.
#include "app/self_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/driver.h"
#include "support/sandbox.h"

namespace {

class SelfTests : public qv_test::sandboxed_test {
 protected:
  SelfTests() { config::instance().debug_log_level.set(LOG_ERRORS); }

  // The log as written, each line without its stamp and level.
  static std::string log_without_stamps() {
    return std::regex_replace(debug_log::read_all(), std::regex("(^|\n)[0-9]{8}T[0-9]{6}:2:"), "$1");
  }
};

const std::string passes =
    "[  pass  ] dynamic_structure_test\n"
    "[  pass  ] time_from_string_test\n"
    "[  pass  ] time_to_string_test\n"
    "[  pass  ] invalid_time_test\n"
    "[  pass  ] time_math_test\n";

TEST_F(SelfTests, EveryCasePassesInUtc) {
  qv::tests::run_all();
  EXPECT_EQ(log_without_stamps(), "Running Quorvel Tests:\n\n" + passes);
}

TEST_F(SelfTests, InASouthernSummerTheCasesOfStandardTimeFailWithTheirMessages) {
  platform::driver::set_time_zone("AEST-10AEDT,M10.1.0,M4.1.0/3");
  qv::tests::run_all();
  EXPECT_EQ(log_without_stamps(),
            "Running Quorvel Tests:\n\n"
            "[  pass  ] dynamic_structure_test\n"
            "[--FAIL--] time_from_string_test\n"
            " ---> mismatched expectation d\n"
            " ---> mismatched expected e\n"
            " ---> mismatched expected f\n"
            " ---> mismatched expectation g\n"
            " ---> mismatched expected h\n"
            " ---> mismatched expected i\n"
            "[--FAIL--] time_to_string_test\n"
            " ---> mismatched expected time a\n"
            " ---> mismatched expected time b\n"
            " ---> mismatched expected time c\n"
            " ---> mismatched expected time d\n"
            " ---> mismatched expected time e\n"
            " ---> mismatched expected time f\n"
            " ---> mismatched expected time g\n"
            " ---> mismatched expected time h\n"
            " ---> mismatched expected time i\n"
            " ---> mismatched expected time j\n"
            " ---> mismatched expected time k\n"
            " ---> mismatched expected time l\n"
            "[  pass  ] invalid_time_test\n"
            "[  pass  ] time_math_test\n");
}

// A test of this test's own, registered while it lives.
class own_test final : public qv::tests::test_interface {
 public:
  own_test() : test_interface("own_test") {}
  bool run() override {
    try {
      using namespace qv::tests;
      expect_equal_int(*this, 42, 42, "not logged");
      expect_equal_string(*this, "Tim", "Tom", "names %s and %d", "Tim", 7);
      expect_near_float(*this, std::nanf(""), 3.141f, "not a number");
      expect_near_float(*this, 3.141004f, 3.141f, "near enough");
      if (throw_at_the_end) throw std::runtime_error("a step throws");
      expect_equal_bool(*this, true, false, "after the throw");
      return true;
    } catch (...) {
      return false;
    }
  }
  bool throw_at_the_end = false;
};

TEST_F(SelfTests, EachFailedCheckIsALineUnderItsTestAndAStepThatThrowsEndsTheTest) {
  {
    own_test own;
    qv::tests::run_all();
    own.throw_at_the_end = true;
    qv::tests::run_all();  // each run starts from a clean slate
  }
  const std::string own_failures =
      "[--FAIL--] own_test\n"
      " ---> names Tim and 7\n"
      " ---> not a number\n";
  EXPECT_EQ(log_without_stamps(), "Running Quorvel Tests:\n\n" + passes + own_failures + " ---> after the throw\n" +
                                      "Running Quorvel Tests:\n\n" + passes + own_failures);

  // Gone with its object.
  debug_log::truncate();
  qv::tests::run_all();
  EXPECT_EQ(log_without_stamps(), "Running Quorvel Tests:\n\n" + passes);
}

}  // namespace

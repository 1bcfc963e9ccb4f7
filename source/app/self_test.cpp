// The self tests' registry and how a check reports its failure.
#include "app/self_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qv::tests {
namespace {

std::vector<test_interface*>& registry() {
  static std::vector<test_interface*> tests;
  return tests;
}

std::string formatted(const char* format, std::va_list arguments) {
  std::va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The common end of every expect_*: a failed comparison fails the test.
bool checked(bool equal, test_interface& test, const char* message, std::va_list arguments) {
  if (!equal) test.fail_with(message, arguments);
  return equal;
}

}  // namespace

const std::vector<test_interface*>& registered_tests() { return registry(); }

test_interface::test_interface(std::string test_name) : name(std::move(test_name)) { registry().push_back(this); }

test_interface::~test_interface() { std::erase(registry(), this); }

void test_interface::fail(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  fail_with(format, arguments);
  va_end(arguments);
}

void test_interface::fail_with(const char* format, std::va_list arguments) {
  failure_text += " ---> " + formatted(format, arguments) + "\n";
  passed = false;
}

bool expect_equal_bool(test_interface& test, bool actual, bool expected, const char* message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  const bool equal = checked(actual == expected, test, message, arguments);
  va_end(arguments);
  return equal;
}

bool expect_equal_int(test_interface& test, std::int32_t actual, std::int32_t expected, const char* message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  const bool equal = checked(actual == expected, test, message, arguments);
  va_end(arguments);
  return equal;
}

bool expect_equal_string(test_interface& test, const std::string& actual, const std::string& expected,
                         const char* message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  const bool equal = checked(actual == expected, test, message, arguments);
  va_end(arguments);
  return equal;
}

bool expect_equal_int64(test_interface& test, std::int64_t actual, std::int64_t expected, const char* message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  const bool equal = checked(actual == expected, test, message, arguments);
  va_end(arguments);
  return equal;
}

bool expect_near_float(test_interface& test, float actual, float expected, const char* message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  const bool equal = checked(std::fabs(actual - expected) <= 0.00001f, test, message, arguments);
  va_end(arguments);
  return equal;
}

}  // namespace qv::tests

// The client's start-up self tests: a few checks of the time forms and of
// DynamicStructure that run at every start and only log their results.
// Each test is a process-wide object of a subclass of test_interface that
// registers itself when it is constructed.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define QV_PRINTF_STYLE(format_index, first_argument) [[gnu::format(printf, format_index, first_argument)]]
#else
#define QV_PRINTF_STYLE(format_index, first_argument)
#endif

namespace qv::tests {

class test_interface {
 public:
  // Adds the test to the end of the process-wide list.
  explicit test_interface(std::string test_name);
  test_interface(const test_interface&) = delete;
  test_interface& operator=(const test_interface&) = delete;
  // Removes it from the list.
  virtual ~test_interface();
  // Makes the checks; false when a step threw (the checks after it are not
  // made).
  virtual bool run() = 0;

  // Appends " ---> " + the formatted message + a line feed to the failure
  // text and marks the test failed.
  QV_PRINTF_STYLE(2, 3) void fail(const char* format, ...);
  void fail_with(const char* format, std::va_list arguments);

  std::string name;
  std::string failure_text;
  bool passed = true;
};

// The tests in the order they registered.
const std::vector<test_interface*>& registered_tests();

// Runs every registered test in list order and logs "[  pass  ] <name>", or
// "[--FAIL--] <name>" followed by one line for each failed check. Defined
// beside the built-in tests (self_test_cases.cpp), so that a program calling
// it links them: a library's file is linked only when something in it is used.
void run_all();

// Each compares an actual value with the expected one: true when equal,
// otherwise test.fail(message...) and false.
QV_PRINTF_STYLE(4, 5)
bool expect_equal_bool(test_interface& test, bool actual, bool expected, const char* message, ...);
QV_PRINTF_STYLE(4, 5)
bool expect_equal_int(test_interface& test, std::int32_t actual, std::int32_t expected, const char* message, ...);
// Same length and bytes.
QV_PRINTF_STYLE(4, 5)
bool expect_equal_string(test_interface& test, const std::string& actual, const std::string& expected,
                         const char* message, ...);
// Also for time points.
QV_PRINTF_STYLE(4, 5)
bool expect_equal_int64(test_interface& test, std::int64_t actual, std::int64_t expected, const char* message, ...);
// Fails when the two differ by more than 0.00001 (or either is not a number).
QV_PRINTF_STYLE(4, 5)
bool expect_near_float(test_interface& test, float actual, float expected, const char* message, ...);

}  // namespace qv::tests

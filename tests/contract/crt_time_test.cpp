// The C runtime's 64-bit time conversions: their range, their failures and
// the runtime's error texts.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "contract.h"

namespace {

using ContractCrtTime = contract::contract_test;

// 3001-01-19 07:59:59 UTC: the last second _localtime64_s and _mktime64 take
// (23:59:59, January 18, 3001, as the runtime's documentation counts it).
constexpr __time64_t last_local_second = 32'536'799'999;

bool all_fields_invalid(const std::tm& t) {
  return t.tm_sec == -1 && t.tm_min == -1 && t.tm_hour == -1 && t.tm_mday == -1 && t.tm_mon == -1 && t.tm_year == -1 &&
         t.tm_wday == -1 && t.tm_yday == -1 && t.tm_isdst == -1;
}

TEST_F(ContractCrtTime, LocalTimeFailsBeforeTheEpochWithEveryFieldInvalid) {
  for (__time64_t t : {__time64_t{0}, __time64_t{86'400 * 365}}) {
    std::tm fields{};
    EXPECT_EQ(_localtime64_s(&fields, &t), 0) << t;
    EXPECT_EQ(fields.tm_isdst, 0) << t;
  }
  std::tm fields{};
  const __time64_t epoch = 0;
  ASSERT_EQ(_localtime64_s(&fields, &epoch), 0);
  EXPECT_EQ(fields.tm_year, 70);
  EXPECT_EQ(fields.tm_mday, 1);
  EXPECT_EQ(fields.tm_hour, 0);
  for (__time64_t t : {__time64_t{-1}, __time64_t{-86'400}}) {
    std::tm failed{};
    EXPECT_EQ(_localtime64_s(&failed, &t), EINVAL) << t;
    EXPECT_TRUE(all_fields_invalid(failed)) << t;
  }
}

TEST_F(ContractCrtTime, LocalTimeEndsInJanuary3001) {
  CONTRACT_WINE_DIFFERS(
      "the mingw-w64 build runs on msvcrt.dll (Wine's), whose range ends at 3001-01-01 07:59:59 UTC, not the "
      "documented 23:59:59 January 18, 3001");
  std::tm fields{};
  const __time64_t last = last_local_second;
  ASSERT_EQ(_localtime64_s(&fields, &last), 0);
  EXPECT_EQ(fields.tm_year, 1101);
  EXPECT_EQ(fields.tm_mon, 0);
  EXPECT_EQ(fields.tm_mday, 19);
  const __time64_t past = last_local_second + 1;
  EXPECT_EQ(_localtime64_s(&fields, &past), EINVAL);
  EXPECT_TRUE(all_fields_invalid(fields));
}

TEST_F(ContractCrtTime, CompositionFailsForYearsBefore1969) {
  std::tm fields{};
  fields.tm_year = 70;
  fields.tm_mday = 2;
  EXPECT_EQ(_mkgmtime64(&fields), 86'400);
  fields = {};
  fields.tm_year = 70;
  fields.tm_mday = 2;
  fields.tm_isdst = -1;
  EXPECT_EQ(_mktime64(&fields), 86'400);  // the zone is UTC
  fields = {};
  fields.tm_year = 68;
  fields.tm_mday = 1;
  EXPECT_EQ(_mkgmtime64(&fields), -1);
  fields = {};
  fields.tm_year = 68;
  fields.tm_mday = 1;
  fields.tm_isdst = -1;
  EXPECT_EQ(_mktime64(&fields), -1);
  // Fields out of their range are carried over, as the standard's mktime does.
  fields = {};
  fields.tm_year = 70;
  fields.tm_mday = 1;
  fields.tm_hour = 25;
  EXPECT_EQ(_mkgmtime64(&fields), 25 * 3600);
  EXPECT_EQ(fields.tm_mday, 2);
  EXPECT_EQ(fields.tm_hour, 1);
}

TEST_F(ContractCrtTime, ErrorTextsAreTheRuntimesOwn) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{EINVAL, "Invalid argument"},  {ENOENT, "No such file or directory"},
               {EACCES, "Permission denied"}, {ENOSPC, "No space left on device"},
               {EEXIST, "File exists"},       {200, "Unknown error"}};
  for (const auto& c : cases) {
    char text[128];
    EXPECT_EQ(strerror_s(text, sizeof text, c.number), 0) << c.number;
    EXPECT_STREQ(text, c.text) << c.number;
  }
  char cut[8];
  strerror_s(cut, sizeof cut, EINVAL);
  EXPECT_STREQ(cut, "Invalid");  // cut to the buffer, ended by a zero
}

TEST_F(ContractCrtTime, ARangeErrorIsAResultTooLarge) {
  CONTRACT_WINE_DIFFERS("Wine's runtime gives ERANGE the host C library's text, \"Numerical result out of range\"");
  char text[128];
  EXPECT_EQ(strerror_s(text, sizeof text, ERANGE), 0);
  EXPECT_STREQ(text, "Result too large");
}

}  // namespace

#include "tracking/activity_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/driver.h"
#include "support/sandbox.h"

namespace {

class ActivityEntry : public qv_test::sandboxed_test {
 protected:
  // 2026-03-01 09:00:00 UTC to 09:00:05.
  static qv::activity_entry sample() {
    qv::activity_entry entry;
    entry.application_name = "chrome";
    entry.computer_name = "DESK-1";
    entry.extended_info = "https://example.com/";
    entry.user_name = "alice";
    entry.process_name = "chrome.exe";
    entry.application_version = "120.0.1";
    entry.window_title = "Example";
    entry.start = qv::seconds(1'772'355'600);
    entry.end = entry.start + qv::seconds(5);
    return entry;
  }
};

TEST_F(ActivityEntry, LineHasTwelveFieldsWithoutMachineOrUserNames) {
  EXPECT_EQ(sample().to_csv(),
            "chrome,120.0.1,,Example,https://example.com/,2026-03-01 09:00:00,2026-03-01 09:00:05,,,,,\r\n");
}

TEST_F(ActivityEntry, TimesAreWrittenInLocalTime) {
  platform::driver::set_time_zone("CET-1");
  const std::string line = sample().to_csv();
  EXPECT_NE(line.find(",2026-03-01 10:00:00,2026-03-01 10:00:05,"), std::string::npos) << line;
}

TEST_F(ActivityEntry, FieldsAreQuotedOnlyWhenTheyNeedIt) {
  struct row {
    std::string title;
    std::string address;
    std::string expected_fields;  // title and address as written
  };
  const row rows[] = {
      {"say \"hi\", bob", "x", "\"say \"\"hi\"\", bob\",x"},
      {"plain words here", "https://a.example/?q=1&r=2", "plain words here,https://a.example/?q=1&r=2"},
      {"", "", ","},
      {"t", "https://a.example/a,b", "t,\"https://a.example/a,b\""},
      // A line break from outside never splits the line or forges another.
      {"evil\r\nforged,1.0,,x,y,2020-01-01 00:00:00,2020-01-01 00:00:01,,,,,", "a\nb\rc",
       "\"evil  forged,1.0,,x,y,2020-01-01 00:00:00,2020-01-01 00:00:01,,,,,\",a b c"},
      {"naïve — 日本 😀", "", "naïve — 日本 😀,"},
  };
  for (const auto& r : rows) {
    auto entry = sample();
    entry.window_title = r.title;
    entry.extended_info = r.address;
    const std::string line = entry.to_csv();
    EXPECT_EQ(line, "chrome,120.0.1,," + r.expected_fields + ",2026-03-01 09:00:00,2026-03-01 09:00:05,,,,,\r\n")
        << r.title;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << r.title;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\r'), 1) << r.title;
  }
}

TEST_F(ActivityEntry, IllFormedTextIsRefusedAndLogged) {
  const std::string bad[] = {"\xC0\xAF", "abc\xE2", "\x80", "\xED\xA0\x80"};
  for (const auto& text : bad) {
    auto entry = sample();
    entry.window_title = text;
    const auto before = entry;
    EXPECT_THROW(entry.to_csv(), std::runtime_error);
    EXPECT_EQ(entry.window_title, before.window_title);
    EXPECT_EQ(entry.start, before.start);
  }
  EXPECT_TRUE(qv_test::log_contains("[activity_entry:to_csv] Invalid entry! chrome,120.0.1,,"));
}

TEST_F(ActivityEntry, TimeThatCannotBeFormattedIsLoggedAndPassedOn) {
  auto entry = sample();
  entry.start = invalid_time();
  entry.end = qv::seconds(32'536'800'000);  // past the runtime's range
  EXPECT_THROW(entry.to_csv(), std::runtime_error);
  EXPECT_TRUE(qv_test::log_contains(
      "[activity_entry:to_csv] time_to_api_string threw, started invalid: 1, completed invalid: 0"));
}

TEST_F(ActivityEntry, ClearEmptiesAllButTheTrailingField) {
  auto entry = sample();
  entry.reserved_field = "r";
  entry.trailing_field = "kept";
  entry.clear();
  for (const auto* text : {&entry.application_name, &entry.computer_name, &entry.extended_info, &entry.user_name,
                           &entry.process_name, &entry.reserved_field, &entry.application_version, &entry.window_title})
    EXPECT_EQ(*text, "");
  EXPECT_EQ(entry.trailing_field, "kept");
  EXPECT_EQ(entry.start, invalid_time());
  EXPECT_EQ(entry.end, invalid_time());
  EXPECT_EQ(qv::activity_entry().start, invalid_time());
  EXPECT_EQ(qv::activity_entry().trailing_field, "");
}

}  // namespace

#include "core/time_point.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using namespace std::chrono;

constexpr const char* new_york = "EST5EDT,M3.2.0,M11.1.0";

qv::time_point utc(sys_seconds at) { return at.time_since_epoch().count() * qv::ticks_per_second; }

class TimePoint : public qv_test::sandboxed_test {};

TEST_F(TimePoint, InvalidTimeIsZeroInEveryZoneAndShowsWithoutALogLine) {
  for (const char* zone : {"UTC0", new_york, "JST-9", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    platform::driver::set_time_zone(zone);
    EXPECT_EQ(invalid_time(), 0) << zone;
  }
  // West of UTC the zero instant is still a valid local time (in 1969).
  platform::driver::set_time_zone(new_york);
  EXPECT_EQ(time_to_simple_string(invalid_time()), "Invalid Time");
  EXPECT_TRUE(qv_test::log_lines().empty());
}

TEST_F(TimePoint, LocalFormsInTheClassicLocale) {
  platform::driver::set_time_zone(new_york);
  struct row {
    sys_seconds at;
    const char *simple, *iso, *clock, *api, *date;
  };
  // 05:00 UTC is midnight in New York in winter; 04:00 UTC in summer.
  const row rows[] = {
      {sys_days{2001y / 1 / 1} + 5h, "2001-Jan-01 00:00:00", "20010101T000000", "12:00 AM", "2001-01-01 00:00:00",
       "2001-01-01"},
      {sys_days{2020y / 2 / 14} + 6h + 23min + 45s, "2020-Feb-14 01:23:45", "20200214T012345", "01:23 AM",
       "2020-02-14 01:23:45", "2020-02-14"},
      {sys_days{2020y / 7 / 20} + 18h + 34min + 56s, "2020-Jul-20 14:34:56", "20200720T143456", "02:34 PM",
       "2020-07-20 14:34:56", "2020-07-20"},
      {sys_days{2026y / 12 / 31} + 4h + 59min + 59s, "2026-Dec-30 23:59:59", "20261230T235959", "11:59 PM",
       "2026-12-30 23:59:59", "2026-12-30"},
  };
  for (const auto& r : rows) {
    const auto t = utc(r.at);
    EXPECT_EQ(time_to_simple_string(t), r.simple);
    EXPECT_EQ(time_to_iso_string(t), r.iso);
    EXPECT_EQ(time_to_time_string(t), r.clock);
    EXPECT_EQ(time_to_api_string(t), r.api);
    EXPECT_EQ(time_to_date_string(t), r.date);
  }
}

// The client's patterns are written without a stream: over the whole range
// they read as the library writes them, in zones east and west of UTC.
TEST_F(TimePoint, NumericFormsAreWhatTheLibraryWrites) {
  const auto library = [](qv::time_point t, const char* pattern) -> std::optional<std::string> {
    const __time64_t secs = t / qv::ticks_per_second;
    std::tm fields{};
    if (_localtime64_s(&fields, &secs) != 0) return std::nullopt;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&fields, pattern);
    return text.str();
  };
  for (const char* zone : {"UTC0", new_york, "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    platform::driver::set_time_zone(zone);
    for (std::int64_t s = 0; s <= 32'536'799'999; s += 86'400 * 31 + 3'607) {
      for (const char* pattern : {"%Y%m%dT%H%M%S", "%Y-%m-%d %H:%M:%S", "%d.%m.%Y", "%H%M", "T%S%%", "%Y-%b",
                                  "%Y-%b-%d %H:%M:%S", "%I:%M %p"}) {
        const qv::time_point t = qv::seconds(s);
        ASSERT_EQ(qv::format_local_time(t, pattern), library(t, pattern)) << zone << " " << s << " " << pattern;
      }
    }
  }
}

TEST_F(TimePoint, SubSecondTicksAreTruncated) {
  const auto t = utc(sys_days{2020y / 1 / 20} + 14h + 34min + 56s) + 9'999'999;
  EXPECT_EQ(time_to_api_string(t), "2020-01-20 14:34:56");
}

TEST_F(TimePoint, OutsideTheRuntimeRangeEachFormFailsItsOwnWay) {
  config::instance().debug_log_level.set(LOG_ERRORS);
  const qv::time_point before_1970 = -qv::seconds(1);
  const qv::time_point after_3000 = qv::seconds(32'536'800'000);
  for (auto t : {before_1970, after_3000}) {
    debug_log::truncate();
    EXPECT_EQ(time_to_simple_string(t), "Invalid Time");
    EXPECT_EQ(time_to_iso_string(t), "");
    EXPECT_EQ(time_to_time_string(t), "");
    EXPECT_EQ(time_to_date_string(t), "");
    EXPECT_THROW(
        {
          try {
            time_to_api_string(t);
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "localtime failed");
            throw;
          }
        },
        std::runtime_error);
    const auto lines = qv_test::log_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].ends_with(":2:[time_to_simple_string] localtime failed, error: Invalid argument"));
    EXPECT_TRUE(lines[1].ends_with(":2:[time_to_iso_string] localtime failed, error: Invalid argument"));
    EXPECT_TRUE(lines[2].ends_with(":2:[time_to_time_string] localtime failed, error: Invalid argument"));
    EXPECT_TRUE(lines[3].ends_with(":2:[time_to_date_string] localtime failed, error: Invalid argument"));
    EXPECT_TRUE(lines[4].ends_with(":2:[time_to_api_string] localtime failed, tt: " +
                                   std::to_string(t / qv::ticks_per_second) + " error: Invalid argument"));
  }
  // The last convertible second still formats.
  EXPECT_EQ(time_to_api_string(qv::seconds(32'536'799'999)), "3001-01-19 07:59:59");
}

TEST_F(TimePoint, DurationTexts) {
  struct row {
    std::int64_t seconds;
    const char* text;
  };
  const row rows[] = {{0, "00:00:00"},      {5'025, "01:23:45"},  {52'496, "14:34:56"},    {-90, "00:01:30"},
                      {86'399, "23:59:59"}, {86'400, "23:59:59"}, {3 * 86'400, "23:59:59"}};
  for (const auto& r : rows) EXPECT_EQ(duration_to_string(qv::seconds(r.seconds)), r.text) << r.seconds;
  EXPECT_EQ(duration_to_string(qv::seconds(1) + 9'999'999), "00:00:01");
}

TEST_F(TimePoint, DurationFromText) {
  struct row {
    const char* text;
    std::int64_t seconds;
  };
  const row rows[] = {
      {"00:00:00", 0}, {"01:00:00", 3'600}, {"00:00:01", 1}, {"01:23:45", 5'025}, {"23:59:59", 86'399}, {"25:00:00", 0},
      {"", 0},         {"00:05", 300},      {"abc", 0}};
  for (const auto& r : rows) EXPECT_EQ(duration_from_string(r.text), qv::seconds(r.seconds)) << r.text;
}

TEST_F(TimePoint, DurationFromTextLogsItsFieldsRunTogether) {
  config::instance().debug_log_level.set(LOG_USER_4);
  duration_from_string("01:23:45");
  const auto lines = qv_test::log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(":32768:[duration from string] 12345 5025")) << lines[0];
}

TEST_F(TimePoint, TimeFromTextIsReadAsStandardTime) {
  platform::driver::set_time_zone(new_york);
  const auto t = time_from_string("2020-07-20 12:00:00");
  // 12:00 standard time is 17:00 UTC, one hour after 12:00 summer time.
  EXPECT_EQ(t, utc(sys_days{2020y / 7 / 20} + 17h));
  EXPECT_EQ(time_to_api_string(t), "2020-07-20 13:00:00");
  EXPECT_EQ(time_from_string("2020-01-20 12:00:00"), utc(sys_days{2020y / 1 / 20} + 17h));
}

TEST_F(TimePoint, TimeFromTextThatCannotBeComposed) {
  // An empty text composes the year 1900; a 1969 date lies before the range.
  EXPECT_EQ(time_from_string(""), -qv::ticks_per_second);
  EXPECT_EQ(time_from_string("1969-12-31 23:59:59"), -qv::ticks_per_second);
  EXPECT_EQ(time_from_string("garbage"), -qv::ticks_per_second);
  EXPECT_EQ(time_to_iso_string(time_from_string("1969-06-01 00:00:00")), "");
}

TEST_F(TimePoint, MidnightIsTheStartOfTomorrowLocally) {
  platform::driver::set_time_zone(new_york);
  struct row {
    sys_seconds now, expected;
  };
  const row rows[] = {
      // 23:59:59 on New Year's Eve, local.
      {sys_days{2026y / 12 / 31} + 23h + 59min + 59s + 5h, sys_days{2027y / 1 / 1} + 5h},
      // The day summer time starts (2026-03-08) and the day it ends (2026-11-01).
      {sys_days{2026y / 3 / 8} + 12h, sys_days{2026y / 3 / 9} + 4h},
      {sys_days{2026y / 11 / 1} + 12h, sys_days{2026y / 11 / 2} + 5h},
      {sys_days{2026y / 11 / 1} + 3h, sys_days{2026y / 11 / 1} + 4h},
  };
  for (const auto& r : rows) {
    platform::driver::freeze_clock(r.now);
    EXPECT_EQ(midnight(), utc(r.expected));
    EXPECT_EQ(time_to_api_string(midnight()).substr(11), "00:00:00");
  }
}

TEST_F(TimePoint, MidnightPastTheRangeLogsAndFails) {
  platform::driver::freeze_clock(sys_days{3002y / 1 / 1});
  EXPECT_EQ(midnight(), -qv::ticks_per_second);
  EXPECT_TRUE(qv_test::log_contains("[midnight] localtime failed, error: Invalid argument"));
}

TEST_F(TimePoint, MakeTimeIsUtcAndAddsUp) {
  platform::driver::set_time_zone(new_york);
  EXPECT_EQ(make_time(2001, 4) + qv::hours(1), make_time(2001, 5));
  EXPECT_EQ(make_time(2001, 4) - qv::hours(1), make_time(2001, 3));
  EXPECT_EQ(make_time(2001, 0), utc(sys_days{2001y / 1 / 1}));
  EXPECT_EQ(make_time(1970, 0), 0);
}

TEST_F(TimePoint, NowFollowsTheWallClock) {
  platform::driver::freeze_clock(sys_days{2026y / 12 / 31} + 9h);
  EXPECT_EQ(qv::now(), utc(sys_days{2026y / 12 / 31} + 9h));
  platform::driver::advance_clock(1500ms);
  EXPECT_EQ(qv::now(), utc(sys_days{2026y / 12 / 31} + 9h) + 15'000'000);
}

}  // namespace

// The logging schedule in a zone with daylight saving time (Central Europe:
// UTC+1, UTC+2 from the last Sunday of March to the last Sunday of October).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/config_fixture.h"
#include "platform/crt_time.h"
#include "platform/driver.h"

namespace {

using namespace std::chrono;
namespace driver = platform::driver;

constexpr std::int32_t nine = 9 * 3600;
constexpr std::int32_t five_pm = 17 * 3600;
constexpr std::int32_t weekdays = 62;  // Monday to Friday

// A moment given in UTC.
driver::file_time utc(year_month_day day, int hour, int minute = 0, int second = 0) {
  return time_point_cast<driver::ticks>(sys_days(day) + hours(hour) + minutes(minute) + seconds(second));
}
qv::time_point ticks_of(driver::file_time t) { return t.time_since_epoch().count(); }

class LoggingSchedule : public qv_test::config_test {
 protected:
  LoggingSchedule() {
    driver::set_time_zone("CET-1CEST,M3.5.0,M10.5.0/3");
    settings->logging_schedule_enabled.set(true);
  }
  ~LoggingSchedule() override { driver::unfreeze_clock(); }

  void schedule(std::int32_t days, std::int32_t start, std::int32_t stop) {
    settings->logging_scheduled_days.set(days);
    settings->logging_scheduled_start_hour.set(start);
    settings->logging_scheduled_stop_hour.set(stop);
  }
};

TEST_F(LoggingSchedule, WithinTable) {
  struct row {
    driver::file_time at;
    std::int32_t days, start, stop;
    bool within;
  };
  const row rows[] = {
      {utc(2024y / 6 / 1, 8), weekdays, nine, five_pm, false},          // Saturday 10:00
      {utc(2024y / 6 / 3, 7), weekdays, nine, five_pm, true},           // Monday 09:00:00
      {utc(2024y / 6 / 3, 6, 59, 59), weekdays, nine, five_pm, false},  // Monday 08:59:59
      {utc(2024y / 6 / 3, 15), weekdays, nine, five_pm, false},         // Monday 17:00:00
      {utc(2024y / 6 / 3, 14, 59, 59), weekdays, nine, five_pm, true},  // Monday 16:59:59
      {utc(2024y / 1 / 8, 8), weekdays, nine, five_pm, true},           // Monday 09:00 in winter time
      {utc(2024y / 1 / 8, 7, 59), weekdays, nine, five_pm, false},      // Monday 08:59 in winter time
      {utc(2024y / 6 / 3, 21, 59, 59), 127, 0, 86'400, true},           // 23:59:59, a stop of 24:00
      {utc(2024y / 6 / 3, 10), 127, nine, nine, false},                 // a start equal to the stop
      {utc(2024y / 6 / 2, 22), 2, 0, 86'400, true},                     // Monday 00:00 local, Sunday in UTC
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << ticks_of(r.at));
    driver::freeze_clock(r.at);
    schedule(r.days, r.start, r.stop);
    EXPECT_EQ(settings->is_within_logging_schedule(), r.within);
  }
  settings->logging_schedule_enabled.set(false);
  schedule(0, nine, nine);
  EXPECT_TRUE(settings->is_within_logging_schedule());
}

TEST_F(LoggingSchedule, AClockPastTheRuntimeRangeLogsAnyway) {
  driver::freeze_clock(driver::file_time(seconds(CRT_MAX_TIME64 + 10)));
  schedule(0, nine, nine);
  EXPECT_TRUE(settings->is_within_logging_schedule());
  EXPECT_TRUE(qv_test::log_contains("[config:is_within_logging_schedule] localtime failed, logging anyway"));
  schedule(127, nine, five_pm);
  EXPECT_EQ(settings->next_logging_schedule_time(nine), std::nullopt);
  EXPECT_TRUE(qv_test::log_contains("[config:next_logging_schedule_time] localtime failed"));
}

TEST_F(LoggingSchedule, NextTimeTable) {
  struct row {
    const char* what;
    driver::file_time now;
    std::int32_t days, start, stop, secs;
    std::optional<driver::file_time> next;
  };
  const row rows[] = {
      {"every day all day has no stop", utc(2024y / 6 / 5, 10), 127, 0, 86'400, 86'400, std::nullopt},
      {"weekdays all day stop on Saturday 00:00", utc(2024y / 6 / 5, 10), weekdays, 0, 86'400, 86'400,
       utc(2024y / 6 / 7, 22)},
      {"today's start still ahead", utc(2024y / 6 / 6, 6), 16, nine, five_pm, nine, utc(2024y / 6 / 6, 7)},
      {"today's start passed, only today: a week later", utc(2024y / 6 / 6, 8), 16, nine, five_pm, nine,
       utc(2024y / 6 / 13, 7)},
      {"a week into summer time is an hour shorter", utc(2024y / 3 / 28, 9), 16, nine, five_pm, nine,
       utc(2024y / 4 / 4, 7)},
      {"Friday evening to Monday's stop across the autumn change", utc(2024y / 10 / 25, 16), weekdays, nine, five_pm,
       five_pm, utc(2024y / 10 / 28, 16)},
      {"Friday evening to Monday's start across the spring change", utc(2024y / 3 / 29, 17), weekdays, nine, five_pm,
       nine, utc(2024y / 4 / 1, 7)},
      {"no scheduled day", utc(2024y / 6 / 5, 10), 0, nine, five_pm, nine, std::nullopt},
      {"only a bit above Saturday", utc(2024y / 6 / 5, 10), 128, nine, five_pm, nine, std::nullopt},
      {"start not below stop", utc(2024y / 6 / 5, 10), 127, five_pm, five_pm, nine, std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    driver::freeze_clock(r.now);
    schedule(r.days, r.start, r.stop);
    const auto next = settings->next_logging_schedule_time(r.secs);
    if (r.next)
      EXPECT_EQ(next, ticks_of(*r.next));
    else
      EXPECT_EQ(next, std::nullopt);
  }
  driver::freeze_clock(utc(2024y / 6 / 5, 10));
  schedule(127, nine, five_pm);
  settings->logging_schedule_enabled.set(false);
  EXPECT_EQ(settings->next_logging_schedule_time(nine), std::nullopt);
}

TEST_F(LoggingSchedule, Text) {
  settings->set_defaults();
  EXPECT_EQ(settings->logging_schedule_to_string(), "disabled days=127 start=0 stop=86400");
  settings->logging_schedule_enabled.set(true);
  schedule(weekdays, nine, five_pm);
  EXPECT_EQ(settings->logging_schedule_to_string(), "enabled days=62 start=32400 stop=61200");
}

}  // namespace

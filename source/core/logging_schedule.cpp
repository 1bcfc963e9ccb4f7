// The logging schedule of `config`: whether logging is allowed now, when the
// schedule next starts or stops, and its text for change logs.
#include <cstdint>
#include <ctime>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/crt_time.h"

namespace {

bool day_scheduled(std::int32_t days, int weekday) {
  return weekday >= 0 && weekday < 7 && ((static_cast<std::uint32_t>(days) >> weekday) & 1u) != 0;
}

}  // namespace

bool config::is_within_logging_schedule() const {
  if (!logging_schedule_enabled.get()) return true;
  const __time64_t secs = qv::now() / qv::ticks_per_second;
  std::tm local{};
  if (_localtime64_s(&local, &secs) != 0) {
    debug_log::write("[config:is_within_logging_schedule] localtime failed, logging anyway", LOG_ERRORS);
    return true;
  }
  if (!day_scheduled(logging_scheduled_days.get(), local.tm_wday)) return false;
  const std::int32_t s = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return logging_scheduled_start_hour.get() <= s && s < logging_scheduled_stop_hour.get();
}

std::optional<qv::time_point> config::next_logging_schedule_time(std::int32_t secs) const {
  const std::int32_t days = logging_scheduled_days.get();
  const std::int32_t start = logging_scheduled_start_hour.get();
  if (!logging_schedule_enabled.get() || (days & 0x7f) == 0 || !(start < logging_scheduled_stop_hour.get()))
    return std::nullopt;
  const qv::time_point current = qv::now();
  const __time64_t now_secs = current / qv::ticks_per_second;
  std::tm today{};
  if (_localtime64_s(&today, &now_secs) != 0) {
    debug_log::write("[config:next_logging_schedule_time] localtime failed", LOG_ERRORS);
    return std::nullopt;
  }
  for (int i = 0; i <= 7; ++i) {
    const int day = (today.tm_wday + i) % 7;
    if (!day_scheduled(days, day)) continue;
    // A schedule that runs through midnight into the next scheduled day has
    // no stop at 24:00 on this one.
    if (secs == 86'400 && start == 0 && day_scheduled(days, (day + 1) % 7)) continue;
    std::tm fields{};
    fields.tm_year = today.tm_year;
    fields.tm_mon = today.tm_mon;
    fields.tm_mday = today.tm_mday + i;
    fields.tm_hour = secs / 3600;
    fields.tm_min = (secs / 60) % 60;
    fields.tm_sec = secs % 60;
    fields.tm_isdst = -1;
    const __time64_t at = _mktime64(&fields);
    if (at != -1 && at * qv::ticks_per_second > current) return at * qv::ticks_per_second;
  }
  return std::nullopt;
}

std::string config::logging_schedule_to_string() const {
  return std::string(logging_schedule_enabled.get() ? "enabled" : "disabled") +
         " days=" + std::to_string(logging_scheduled_days.get()) +
         " start=" + std::to_string(logging_scheduled_start_hour.get()) +
         " stop=" + std::to_string(logging_scheduled_stop_hour.get());
}

// Time points and durations: signed 64-bit counts of 100-ns ticks; time points
// count from 1970-01-01 00:00:00 UTC. Every text form shows local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

using time_point = std::int64_t;
using duration = std::int64_t;

inline constexpr duration ticks_per_second = 10'000'000;
constexpr duration seconds(std::int64_t count) { return count * ticks_per_second; }
constexpr duration minutes(std::int64_t count) { return seconds(count * 60); }
constexpr duration hours(std::int64_t count) { return seconds(count * 3600); }

// The system's precise wall-clock time; it follows changes of the clock.
time_point now();

// `pattern` (strftime form) of the time's local calendar fields in the
// classic locale, or nothing when they cannot be formed. Writes no log line,
// so the debug log can stamp its lines with it.
std::optional<std::string> format_local_time(time_point time, const char* pattern);

}  // namespace qv

// January 1st of `year` at `hour`:00:00 UTC.
qv::time_point make_time(int year, int hour);
// The unset-time marker: 1970-01-01 00:00:00 UTC, 0 ticks.
qv::time_point invalid_time();
// The next local midnight after now.
qv::time_point midnight();

std::string time_to_simple_string(qv::time_point time);  // "2020-Feb-14 01:23:45"
std::string time_to_iso_string(qv::time_point time);     // "20200214T012345"
std::string time_to_time_string(qv::time_point time);    // "02:34 PM"
std::string time_to_api_string(qv::time_point time);     // "2020-01-20 14:34:56"; throws std::runtime_error
std::string time_to_date_string(qv::time_point time);    // "2020-02-14"
std::string duration_to_string(qv::duration value);      // "01:23:45", at most 23:59:59

// A local "%Y-%m-%d %H:%M:%S" text, read as standard time.
qv::time_point time_from_string(std::string_view text);
// A "%H:%M:%S" text; what does not parse stays zero.
qv::duration duration_from_string(std::string_view text);
// The same form, checked: only a text that is wholly "%H:%M:%S" (one or two
// digits a field; hours 0..23, minutes and seconds 0..59) gives a duration.
std::optional<qv::duration> checked_duration_from_string(std::string_view text);

// The clock, and the client's time forms: formatting, parsing, local and UTC conversions.
#include "core/time_point.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/debug_log.h"
#include "platform/windows.h"

namespace {

// 1601-01-01 to 1970-01-01 in ticks.
constexpr std::int64_t epoch_difference = 116'444'736'000'000'000;

struct local_fields {
  std::tm fields{};
  errno_t error = 0;
};

local_fields to_local(qv::time_point time) {
  local_fields out;
  const __time64_t secs = time / qv::ticks_per_second;
  out.error = _localtime64_s(&out.fields, &secs);
  return out;
}

// A pattern of only the fields below and plain characters, written as the
// classic locale writes them (zero-padded digits, English month names, AM
// and PM). Every time text of the client, the debug log's stamp on every
// line and the support text rebuilt every second among them, needs nothing
// else, and a stream with its locale cost many times the conversion itself.
// false for anything else, which the stream then writes.
bool format_numeric(const std::tm& fields, const char* pattern, std::string& out) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    int value = 0;
    int width = 2;
    switch (*++p) {
      case 'b':
        if (fields.tm_mon < 0 || fields.tm_mon > 11) return false;
        out += months[fields.tm_mon];
        continue;
      case 'p':
        if (fields.tm_hour < 0 || fields.tm_hour > 23) return false;
        out += fields.tm_hour < 12 ? "AM" : "PM";
        continue;
      case 'I':
        if (fields.tm_hour < 0 || fields.tm_hour > 23) return false;
        value = fields.tm_hour % 12 == 0 ? 12 : fields.tm_hour % 12;
        break;
      case 'Y':
        value = fields.tm_year + 1900;
        width = 4;
        break;
      case 'm':
        value = fields.tm_mon + 1;
        break;
      case 'd':
        value = fields.tm_mday;
        break;
      case 'H':
        value = fields.tm_hour;
        break;
      case 'M':
        value = fields.tm_min;
        break;
      case 'S':
        value = fields.tm_sec;
        break;
      default:
        return false;
    }
    // Years of other widths, and fields out of their range, as the stream has them.
    if (value < (width == 4 ? 1000 : 0) || value > (width == 4 ? 9999 : 99)) return false;
    char digits[4];
    for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, static_cast<std::size_t>(width));
  }
  return true;
}

std::string format(const std::tm& fields, const char* pattern) {
  if (std::string numeric; format_numeric(fields, pattern, numeric)) return numeric;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::put_time(&fields, pattern);
  return text.str();
}

std::string error_text(errno_t error) {
  char buffer[128];
  strerror_s(buffer, sizeof buffer, error);
  return buffer;
}

// The shared shape of the forms that fall back to a fixed text on failure.
std::string format_or(qv::time_point time, const char* pattern, const char* name, std::string fallback) {
  auto local = to_local(time);
  if (local.error != 0) {
    debug_log::write(std::string("[") + name + "] localtime failed, error: " + error_text(local.error), LOG_ERRORS);
    return fallback;
  }
  return format(local.fields, pattern);
}

}  // namespace

namespace qv {

time_point now() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  return ticks - epoch_difference;
}

std::optional<std::string> format_local_time(time_point time, const char* pattern) {
  auto local = to_local(time);
  if (local.error != 0) return std::nullopt;
  return format(local.fields, pattern);
}

}  // namespace qv

qv::time_point make_time(int year, int hour) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = 0;
  fields.tm_mday = 1;
  fields.tm_hour = hour;
  return _mkgmtime64(&fields) * qv::ticks_per_second;
}

// 1970-01-01 00:00:00 UTC, the start of the count: asked for on every
// formatting of a time, so not composed each time.
qv::time_point invalid_time() { return 0; }

qv::time_point midnight() {
  const __time64_t secs = qv::now() / qv::ticks_per_second;
  std::tm today{};
  std::tm next{};
  if (errno_t error = _localtime64_s(&today, &secs); error != 0) {
    debug_log::write("[midnight] localtime failed, error: " + error_text(error), LOG_ERRORS);
  } else {
    next.tm_year = today.tm_year;
    next.tm_mon = today.tm_mon;
    next.tm_mday = today.tm_mday + 1;
    next.tm_isdst = -1;  // the zone's rules decide for that moment
  }
  return _mktime64(&next) * qv::ticks_per_second;
}

std::string time_to_simple_string(qv::time_point time) {
  auto local = to_local(time);
  if (local.error != 0) {
    debug_log::write("[time_to_simple_string] localtime failed, error: " + error_text(local.error), LOG_ERRORS);
    return "Invalid Time";
  }
  if (time == invalid_time()) return "Invalid Time";
  return format(local.fields, "%Y-%b-%d %H:%M:%S");
}

std::string time_to_iso_string(qv::time_point time) {
  return format_or(time, "%Y%m%dT%H%M%S", "time_to_iso_string", "");
}

std::string time_to_time_string(qv::time_point time) { return format_or(time, "%I:%M %p", "time_to_time_string", ""); }

std::string time_to_date_string(qv::time_point time) { return format_or(time, "%Y-%m-%d", "time_to_date_string", ""); }

std::string time_to_api_string(qv::time_point time) {
  auto local = to_local(time);
  if (local.error != 0) {
    debug_log::write("[time_to_api_string] localtime failed, tt: " + std::to_string(time / qv::ticks_per_second) +
                         " error: " + error_text(local.error),
                     LOG_ERRORS);
    throw std::runtime_error("localtime failed");
  }
  return format(local.fields, "%Y-%m-%d %H:%M:%S");
}

std::string duration_to_string(qv::duration value) {
  std::int64_t s = value / qv::ticks_per_second;
  if (s < 0) s = -s;
  if (s >= 86'400) s = 86'399;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60),
                static_cast<int>(s % 60));
  return text;
}

qv::time_point time_from_string(std::string_view text) {
  std::tm fields{};
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> std::get_time(&fields, "%Y-%m-%d %H:%M:%S");
  fields.tm_isdst = 0;
  return _mktime64(&fields) * qv::ticks_per_second;
}

qv::duration duration_from_string(std::string_view text) {
  std::tm fields{};
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> std::get_time(&fields, "%H:%M:%S");
  const std::int64_t total = fields.tm_hour * 3600LL + fields.tm_min * 60LL + fields.tm_sec;
  debug_log::write("[duration from string] " + std::to_string(fields.tm_hour) + std::to_string(fields.tm_min) +
                       std::to_string(fields.tm_sec) + " " + std::to_string(total),
                   LOG_USER_4);
  return total * qv::ticks_per_second;
}

std::optional<qv::duration> checked_duration_from_string(std::string_view text) {
  std::size_t at = 0;
  const auto field = [&](int max) -> std::optional<int> {
    int value = 0, digits = 0;
    while (at < text.size() && digits < 2 && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || value > max) return std::nullopt;
    return value;
  };
  const auto separator = [&] { return at < text.size() && text[at++] == ':'; };
  const auto hours = field(23);
  if (!hours || !separator()) return std::nullopt;
  const auto minutes = field(59);
  if (!minutes || !separator()) return std::nullopt;
  const auto seconds = field(59);
  if (!seconds || at != text.size()) return std::nullopt;
  return qv::seconds(*hours * 3600LL + *minutes * 60LL + *seconds);
}

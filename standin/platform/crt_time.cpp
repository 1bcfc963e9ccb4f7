/*
 * Converts between 64-bit times and calendar fields with range checks around the C library's
 * functions, and supplies error texts. Both directions have a template that does the checking,
 * while a small lambda picks local time or UTC. The converters report bad input through errno as
 * well as through their result.
 */
#include "platform/crt_time.h"

#include <cerrno>
#include <cstring>

namespace {

void fill_invalid(std::tm* result) {
  result->tm_sec = result->tm_min = result->tm_hour = -1;
  result->tm_mday = result->tm_mon = result->tm_year = -1;
  result->tm_wday = result->tm_yday = result->tm_isdst = -1;
}

// Convert returns null on failure, as localtime_r and gmtime_r do. A null result is rejected first
// because there is nothing to fill; every later failure sets all its fields to -1.
template <typename Convert>
errno_t convert_checked(std::tm* result, const __time64_t* time, Convert convert) {
  if (!result) {
    errno = EINVAL;
    return EINVAL;
  }
  if (!time || *time < 0 || *time > CRT_MAX_TIME64) {
    fill_invalid(result);
    errno = EINVAL;
    return EINVAL;
  }
  std::time_t t = static_cast<std::time_t>(*time);
  if (!convert(&t, result)) {
    fill_invalid(result);
    errno = EINVAL;
    return EINVAL;
  }
  return 0;
}

template <typename Compose>
__time64_t compose_checked(std::tm* fields, Compose compose) {
  // tm_year counts from 1900, so 69 is 1969. That year has to pass because local time can lag UTC:
  // 19:00 on 31 December 1969 at UTC-5 is time 0.
  if (!fields || fields->tm_year < 69) {
    errno = EINVAL;
    return -1;
  }
  // Works on a copy so that a failure leaves the caller's fields untouched. On success they come
  // back normalised: 32 January becomes 1 February.
  std::tm copy = *fields;
  std::time_t t = compose(&copy);
  // -1 is both the library's error value and the second before 1970; either way it is refused.
  if (t == static_cast<std::time_t>(-1) || t < 0 || t > CRT_MAX_TIME64) {
    errno = EINVAL;
    return -1;
  }
  *fields = copy;
  return static_cast<__time64_t>(t);
}

}  // namespace

errno_t _localtime64_s(std::tm* result, const __time64_t* time) {
  return convert_checked(result, time, [](const std::time_t* t, std::tm* out) { return localtime_r(t, out); });
}

errno_t _gmtime64_s(std::tm* result, const __time64_t* time) {
  return convert_checked(result, time, [](const std::time_t* t, std::tm* out) { return gmtime_r(t, out); });
}

__time64_t _mktime64(std::tm* fields) {
  return compose_checked(fields, [](std::tm* f) { return std::mktime(f); });
}

__time64_t _mkgmtime64(std::tm* fields) {
  return compose_checked(fields, [](std::tm* f) { return timegm(f); });
}

errno_t strerror_s(char* buffer, std::size_t size, int error_number) {
  // The runtime's own texts, which differ from other C libraries' in places.
  const char* text = "Unknown error";
  switch (error_number) {
    case 0:
      text = "No error";
      break;
    case EPERM:
      text = "Operation not permitted";
      break;
    case ENOENT:
      text = "No such file or directory";
      break;
    case EINTR:
      text = "Interrupted function call";
      break;
    case EIO:
      text = "Input/output error";
      break;
    case EBADF:
      text = "Bad file descriptor";
      break;
    case ENOMEM:
      text = "Not enough space";
      break;
    case EACCES:
      text = "Permission denied";
      break;
    case EEXIST:
      text = "File exists";
      break;
    case EINVAL:
      text = "Invalid argument";
      break;
    case ENOSPC:
      text = "No space left on device";
      break;
    case EDOM:
      text = "Domain error";
      break;
    case ERANGE:
      text = "Result too large";
      break;
    default:
      break;
  }
  if (!buffer || size == 0) return EINVAL;
  std::size_t n = std::strlen(text);
  // Cuts the text to leave room for the terminator and still returns 0: "Invalid argument" in a
  // buffer of 5 becomes "Inva".
  if (n >= size) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return 0;
}

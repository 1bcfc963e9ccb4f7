/*
 * Sets TZ for the whole process and has the C library reread it.
 */
#include <cstdlib>
#include <ctime>

#include "platform/driver.h"

namespace platform::driver {

void set_time_zone(const std::string& posix_rule) {
  ::setenv("TZ", posix_rule.c_str(), 1);
  ::tzset();
}

}  // namespace platform::driver

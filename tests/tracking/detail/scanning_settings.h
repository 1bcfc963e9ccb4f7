// The settings under which every scan pass records: signed in, no pause or
// schedule override from the real clock, no idle-exempt applications, and
// only errors in the debug log.
#pragma once

#include "core/config.h"
#include "core/time_point.h"

namespace qv_test {

inline void allow_scanning() {
  config& c = config::instance();
  c.debug_log_level.set(LOG_ERRORS);
  c.account_key.set("account");
  c.data_key.set("data");
  c.idle_activities.set({});
  c.paused_until.set(invalid_time());  // the defaults count from the real clock
  c.logging_schedule_override_until.set(invalid_time());
}

// With whole page addresses recorded and no allow-list.
inline void allow_scanning_full_addresses() {
  allow_scanning();
  config::instance().full_urls_enabled.set(true);
  config::instance().whitelist_enabled.set(false);
}

}  // namespace qv_test

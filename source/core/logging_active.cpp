// The rule of core/logging_active.h over the configuration's settings.
#include "core/logging_active.h"

#include "core/config.h"

namespace qv {

bool is_logging_active(const config& cfg, time_point at) {
  if (!cfg.logging_enabled.get() || at < cfg.paused_until.get()) return false;
  return cfg.is_within_logging_schedule() || at < cfg.logging_schedule_override_until.get();
}

}  // namespace qv

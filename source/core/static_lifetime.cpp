// The keeper that frees the debug log, then the configuration, after every static that may use them.
#include "core/static_lifetime.h"

#include "core/config.h"
#include "core/debug_log.h"

namespace qv::detail {

namespace {
// Static initialisation runs on one thread; constant-initialised, so it is
// there before the first keeper is made.
constinit int keepers = 0;
}  // namespace

log_and_config_keeper::log_and_config_keeper() { ++keepers; }

log_and_config_keeper::~log_and_config_keeper() {
  if (--keepers > 0) return;
  debug_log::end_of_process();
  config::end_of_process();
}

}  // namespace qv::detail

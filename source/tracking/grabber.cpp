#include "tracking/grabber.h"

#include "core/config.h"
#include "core/debug_log.h"

namespace qv {

grabber::grabber() : config_(&config::instance()) { debug_log::write("[grabber]ctor", LOG_CDTOR); }

grabber::~grabber() { debug_log::write("[grabber]dtor", LOG_CDTOR); }

}  // namespace qv

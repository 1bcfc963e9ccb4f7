#include "tracking/windows/windows_daemon.h"

namespace qv {

windows_daemon::~windows_daemon() = default;

std::shared_ptr<windows_daemon> windows_daemon::instance() {
  static const std::shared_ptr<windows_daemon> the_daemon = std::make_shared<windows_daemon>();
  return the_daemon;
}

}  // namespace qv

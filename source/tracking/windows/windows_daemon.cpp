// The process-wide Windows daemon.
#include "tracking/windows/windows_daemon.h"

#include <mutex>
#include <utility>

namespace qv {
namespace {

// Guards the process-wide reference, which tests may replace.
std::mutex instance_mutex;

std::shared_ptr<windows_daemon>& instance_slot() {
  static std::shared_ptr<windows_daemon> the_daemon;
  return the_daemon;
}

}  // namespace

windows_daemon::~windows_daemon() = default;

std::shared_ptr<windows_daemon> windows_daemon::instance() {
  std::lock_guard lock(instance_mutex);
  std::shared_ptr<windows_daemon>& slot = instance_slot();
  if (!slot) slot = std::make_shared<windows_daemon>();
  return slot;
}

std::shared_ptr<windows_daemon> windows_daemon::existing() {
  std::lock_guard lock(instance_mutex);
  return instance_slot();
}

void windows_daemon::set_instance_for_tests(std::shared_ptr<windows_daemon> replacement) {
  std::shared_ptr<windows_daemon> previous;
  {
    std::lock_guard lock(instance_mutex);
    previous = std::exchange(instance_slot(), std::move(replacement));
  }
  // The old daemon, if this was its last reference, goes outside the lock:
  // its destructor joins threads that may ask for the instance.
}

}  // namespace qv

// The Windows daemon: the process-wide instance of the tracking machinery.
// It adds nothing to qv::daemon but the accessor.
#pragma once

#include <memory>

#include "tracking/daemon.h"

namespace qv {

class windows_daemon : public daemon {
 public:
  windows_daemon() = default;
  ~windows_daemon() override;

  // The process-wide daemon, created on the first call; every call returns a
  // new reference to it. It lives until the process's static objects go,
  // after the debug log and the configuration, which exist before it, so it
  // goes before them.
  static std::shared_ptr<windows_daemon> instance();
  // The process-wide daemon when one has been made, else none; never makes
  // one (a sign-in link can come before start-up has made it).
  static std::shared_ptr<windows_daemon> existing();
  // Puts `replacement` in the place of the process-wide daemon (tests); the
  // previous one goes when its last reference does. Empty: the next
  // instance() creates a new one.
  static void set_instance_for_tests(std::shared_ptr<windows_daemon> replacement);
  // Start-up's end: drops the process-wide reference, so the daemon goes now
  // (when no other reference is left) while everything its destructor uses
  // is still there.
  static void release_instance() { set_instance_for_tests(nullptr); }
};

}  // namespace qv

// The real daemon against the stand-in's desktop and the HTTPS fake, with
// intervals of milliseconds: scans every 5 ms, pushes every 150 ms, no pulls.
// The test sets its own transfer bounds and starts the daemon itself.
#pragma once

#include <memory>
#include <string>

#include "core/config.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/service_fixture.h"
#include "tracking/current_foreground.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/detail/websocket_port_lock.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/ui.h"

namespace qv_test {

class running_daemon_test : public service_test {
 protected:
  explicit running_daemon_test(const std::string& data_key) {
    config& c = config::instance();
    c.debug_log_level.set(LOG_ERRORS | LOG_NETWORK);
    c.data_key.set(data_key);
    c.idle_activities.set({});
    c.paused_until.set(invalid_time());
    c.logging_schedule_override_until.set(invalid_time());
    c.debug_log_send_enabled.set(false);
    c.mirrored_accounts.set({});
    c.scan_interval.set(qv::duration{50'000});           // 5 ms
    c.push_initial_interval.set(qv::duration{500'000});  // 50 ms
    c.push_interval.set(qv::duration{1'500'000});        // 150 ms
    c.pull_initial_interval.set(qv::seconds(3600));
    FocusManager::instance().resetForTests();
  }
  ~running_daemon_test() override {
    daemon.reset();
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
  }

  void start() {
    daemon = std::make_unique<qv::windows_daemon>();
    daemon->start();
  }
  // The user works in a window until the scanner has taken it; the entry
  // before it ends.
  void show_until_taken(DWORD pid, const std::string& image, const std::string& title) {
    desk.wait(10);
    desk.show(pid, image, title);
    ASSERT_TRUE(eventually([&] { return qv::current_foreground::title() == title; })) << title;
  }

  static std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  websocket_port_lock ports;
  recording_ui& ui = recording_ui::install();
  scan_desktop desk;
  std::unique_ptr<qv::daemon> daemon;
};

}  // namespace qv_test

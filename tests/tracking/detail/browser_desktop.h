// A sandbox for the browser-address grabbers: every address-capturing log
// line on, no real waits while a replacement is typed, and a focus session
// whose block list the test chooses.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/driver.h"
#include "support/sandbox.h"
#include "tracking/focus_manager.h"

namespace qv_test {

class browser_desktop_test : public sandboxed_test {
 protected:
  void SetUp() override {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_URL_CAPTURING | LOG_USER_4 | LOG_CDTOR);
    platform::driver::set_sleep_hook([](DWORD) {});
    FocusManager::instance().resetForTests();
  }
  void TearDown() override {
    FocusManager::instance().resetForTests();
    platform::driver::set_sleep_hook(nullptr);
  }

  // A focus session that blocks these sites.
  static void block(std::vector<std::string> sites) {
    FocusManager& focus = FocusManager::instance();
    std::lock_guard lock(focus.mutex);
    focus.state_type = 2;
    focus.block_list = std::move(sites);
  }

  // How many lines the debug log has so far, to look only at later ones.
  static std::size_t log_mark() { return log_lines().size(); }

  // A line of the debug log (from line `since` on) written at `level` that
  // ends with `message`.
  static bool logged(log_level level, const std::string& message, std::size_t since = 0) {
    return qv_test::logged(level, message, since);
  }
  static bool logged(const std::string& message, std::size_t since = 0) {
    return logged(LOG_URL_CAPTURING, message, since);
  }
};

}  // namespace qv_test

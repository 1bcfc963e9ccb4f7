// The Windows shell on the test's own thread, pumped by hand: the shell made
// as start-up makes it (its set-up, its assistant window, its tray icon), the
// fake service, a signed-in user, a daemon that is never started and a frozen
// tick count the test moves.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/ui_requests.h"
#include "platform/driver.h"
#include "support/service_fixture.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/ui.h"
#include "ui/ui_request_handler.h"
#include "ui/windows/platform_ui.h"
#include "ui/windows/windows_ui.h"

namespace qv_test {

// The settings every shell test starts from: signed in, logging, no pause or
// schedule, sounds on, no weekly update check (a tick never asks a host).
inline void shell_settings(config& cfg) {
  debug_log::init();
  cfg.debug_log_level.set(0xFFFF);
  cfg.data_key.set("data-key-of-the-shell-tests");
  cfg.activated_this_run.set(true);
  cfg.logging_enabled.set(true);
  cfg.logging_schedule_enabled.set(false);
  cfg.paused_until.set(0);
  cfg.logging_schedule_override_until.set(0);
  cfg.pausing_allowed.set(true);
  cfg.strict_focus.set(false);
  cfg.strict_focus_upload.set(-1);
  cfg.ui_sounds_on.set(true);
  cfg.check_updates.set(false);
  cfg.primary_click_opens_menu.set(false);
}

class pumped_shell_test : public service_test {
 protected:
  pumped_shell_test() : cfg(config::instance()) {
    shell_settings(cfg);
    FocusManager::instance().resetForTests();
    fake.set_standing(qv_fake::operation::get_blocked_list,
                      qv_fake::reply::json(200, R"({"blocking_enabled":true,"block_apps":false,"block_list":[],)"
                                                R"("extended_domain_list":[],"user_global_state":null})"));
    qv::windows_daemon::set_instance_for_tests(daemon);
    qv::install_ui_request_handler();
    qv::ui::set_shell_maker(&qv::make_platform_ui);
    platform::driver::freeze_tick_count(tick);
  }
  ~pumped_shell_test() override {
    // As the loop's end does: the assistant's threads reach the interface
    // object, so they end before it goes.
    if (shell) shell->join_assistant_threads();
    qv::ui::set_instance_for_tests(nullptr);
    qv::ui::set_shell_maker(nullptr);
    qv::install_ui_requests(nullptr);
    FocusManager::instance().resetForTests();
    qv::windows_daemon::set_instance_for_tests(nullptr);
    platform::driver::unfreeze_tick_count();
  }
  void TearDown() override { EXPECT_THAT(fake.violations(), testing::IsEmpty()); }

  // Sets the shell up as start-up does: InitInstance on this thread.
  qv::windows_ui& make_shell() {
    shell = static_cast<qv::windows_ui*>(qv::ui::instance());
    return *shell;
  }
  HWND window() const { return shell->_hwnd_assistant; }
  // Time passes on the tick count; what is due is handled.
  void pass(ULONGLONG milliseconds) {
    tick += milliseconds;
    platform::driver::freeze_tick_count(tick);
    platform::driver::pump_messages();
  }
  std::optional<platform::driver::tray_icon> icon() const {
    return platform::driver::tray_icon_of(window(), qv::windows_system_tray::tray_icon_id);
  }

  config& cfg;
  std::shared_ptr<qv::windows_daemon> daemon = std::make_shared<qv::windows_daemon>();
  qv::windows_ui* shell = nullptr;
  ULONGLONG tick = 50'000'000;
};

}  // namespace qv_test

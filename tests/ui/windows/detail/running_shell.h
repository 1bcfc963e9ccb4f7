// The Windows shell as the client runs it: set up and looping on a thread of
// its own (its main thread), with the real daemon at millisecond intervals
// (scanning every 5 ms, pushing every 150 ms, no pulls) against the fake, on
// a scripted desktop whose wall clock and tick count only the test moves.
// The test works the shell as the user does, through the driver.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/time_point.h"
#include "core/ui_requests.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/service_fixture.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/detail/websocket_port_lock.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/ui.h"
#include "ui/ui_request_handler.h"
#include "ui/windows/detail/shell_fixture.h"
#include "ui/windows/platform_ui.h"
#include "ui/windows/windows_ui.h"

namespace qv_test {

class running_shell_test : public service_test {
 protected:
  running_shell_test() : cfg(config::instance()) {
    shell_settings(cfg);
    cfg.debug_log_level.set(LOG_ERRORS | LOG_NETWORK | LOG_USER_INTERFACE);
    cfg.idle_activities.set({});
    cfg.debug_log_send_enabled.set(false);
    cfg.backup_log.set(false);
    cfg.mirrored_accounts.set({});
    cfg.scan_interval.set(qv::duration{50'000});           // 5 ms
    cfg.push_initial_interval.set(qv::duration{500'000});  // 50 ms
    cfg.push_interval.set(qv::duration{1'500'000});        // 150 ms
    cfg.pull_initial_interval.set(qv::seconds(3600));
    // The scanner stored the stand-in's user and computer: a quiet first look.
    cfg.has_identity_changed();
    FocusManager::instance().resetForTests();
    fake.set_standing(qv_fake::operation::get_blocked_list,
                      qv_fake::reply::json(200, R"({"blocking_enabled":true,"block_apps":false,"block_list":[],)"
                                                R"("extended_domain_list":[],"user_global_state":null})"));
    qv::install_ui_request_handler();
    qv::ui::set_shell_maker(&qv::make_platform_ui);
  }
  ~running_shell_test() override {
    stop_shell();
    qv::windows_daemon::set_instance_for_tests(nullptr);
    daemon.reset();
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
    qv::ui::set_shell_maker(nullptr);
    qv::install_ui_requests(nullptr);
  }
  void TearDown() override { EXPECT_THAT(fake.violations(), testing::IsEmpty()); }

  // The client's main thread: the shell's set-up, then its loop.
  void start_shell() {
    loop_ = std::thread([this] {
      qv::ui* made = qv::ui::instance();
      window_ = static_cast<qv::windows_ui*>(made)->_hwnd_assistant;
      started_ = true;
      result_ = made->run_message_loop();
      ended_ = true;
    });
    ASSERT_TRUE(eventually([&] { return started_.load(); }));
    ASSERT_NE(window(), nullptr);
  }
  void start_daemon() {
    daemon = std::make_shared<qv::windows_daemon>();
    qv::windows_daemon::set_instance_for_tests(daemon);
    daemon->start();
  }
  void stop_shell() {
    if (!loop_.joinable()) return;
    if (!ended_) PostMessageW(window(), WM_QUIT, 0, 0);
    loop_.join();
  }
  // The loop's result, once it has returned.
  std::optional<int> loop_result() const { return ended_ ? std::optional<int>(result_.load()) : std::nullopt; }

  HWND window() const { return window_.load(); }
  std::optional<platform::driver::tray_icon> icon() const {
    return platform::driver::tray_icon_of(window(), qv::windows_system_tray::tray_icon_id);
  }
  // Time passes, a second at a time, until `condition` holds: the shell's
  // steps and timers run on the way.
  bool until(const std::function<bool()>& condition) {
    return eventually([&] {
      if (condition()) return true;
      desk.wait(1);
      return false;
    });
  }
  // The user picks a menu item from the tray icon's menu, and is back in
  // the window they worked in before the menu's command runs (the menu made
  // the shell's window the foreground one).
  void pick_from_tray_menu(std::vector<std::string> path) {
    const HWND working_in = GetForegroundWindow();
    platform::driver::set_menu_handler([working_in, path](const platform::driver::shown_menu&) {
      if (working_in) platform::driver::set_foreground_window(working_in);
      return platform::driver::menu_choice{.path = path};
    });
    ASSERT_TRUE(platform::driver::click_tray_icon(window(), 102, platform::driver::mouse_button::right));
  }

  config& cfg;
  websocket_port_lock ports;
  scan_desktop desk;  // 09:00, the clock and tick count frozen
  std::shared_ptr<qv::windows_daemon> daemon;

 private:
  std::thread loop_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> result_{-1};
};

}  // namespace qv_test

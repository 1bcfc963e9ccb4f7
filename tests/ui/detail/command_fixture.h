// The interface's commands under test: the recording interface as the
// process-wide object, the fake service (FocusManager's session calls, the
// client events), a daemon that is never started (so a wake of its pulling
// thread stays visible), a signed-in user and a frozen clock.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/time_point.h"
#include "network/client_events.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/service_fixture.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/ui.h"

namespace qv_test {

class command_test : public service_test {
 protected:
  // Monday 2026-03-02 12:00:00 UTC; the sandbox's zone is UTC.
  static constexpr std::int64_t noon_s = 1'772'452'800;

  command_test() : shell(recording_ui::install()), cfg(config::instance()) {
    debug_log::init();
    cfg.debug_log_level.set(0xFFFF);
    cfg.data_key.set("data-key-of-the-command-tests");
    cfg.logging_enabled.set(true);
    cfg.logging_schedule_enabled.set(false);
    cfg.paused_until.set(0);
    cfg.logging_schedule_override_until.set(0);
    cfg.pausing_allowed.set(true);
    cfg.strict_focus.set(false);
    cfg.strict_focus_upload.set(-1);
    cfg.ui_sounds_on.set(true);
    FocusManager::instance().resetForTests();
    // Starting and stopping a session tell the service.
    fake.set_standing(qv_fake::operation::get_blocked_list,
                      qv_fake::reply::json(200, R"({"blocking_enabled":true,"block_apps":false,"block_list":[],)"
                                                R"("extended_domain_list":[],"user_global_state":null})"));
    qv::windows_daemon::set_instance_for_tests(daemon);
    at(noon_s);
    platform::driver::freeze_tick_count(50'000'000);
    shell.initialized = true;
    // Events an earlier test of this process left.
    client_events::send_pending();
    fake.clear_records();
  }
  ~command_test() override {
    FocusManager::instance().resetForTests();
    qv::windows_daemon::set_instance_for_tests(nullptr);
    qv::ui::set_instance_for_tests(nullptr);
    platform::driver::unfreeze_clock();
    platform::driver::unfreeze_tick_count();
  }
  void TearDown() override { EXPECT_THAT(fake.violations(), testing::IsEmpty()); }

  static FocusManager& focus() { return FocusManager::instance(); }

  static void at(std::int64_t seconds) {
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds)));
  }
  static qv::time_point time_at(std::int64_t seconds) { return qv::seconds(seconds); }

  // A session the service reports, counted down by the client, without lists.
  static void report(bool timer, std::int64_t begins, std::int64_t ends, bool strict = false) {
    QVCore::Network::API::UserGlobalState ugs;
    ugs.state_type = 2;
    ugs.is_timer = timer;
    ugs.strict_focus = strict;
    ugs.start_time_epoch = static_cast<int>(begins);
    ugs.expiration = static_cast<int>(ends);
    focus().respondToUGS(ugs);
  }

  // The alerts waiting to be shown, oldest first.
  std::vector<std::string> queued_alerts() {
    std::lock_guard lock(shell.alert_mutex);
    return {shell.alerts.begin(), shell.alerts.end()};
  }
  // The scripts sent and waiting in the event queue, oldest first, but the
  // status and logging-state steps' own; other events as "<type n>". The
  // queue and the record of sent scripts are left empty.
  std::vector<std::string> drain_events() {
    std::vector<std::string> all = shell.first_arguments_of("send_javascript_to_assistant_webview");
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      all.push_back(e.type == UI_EVENT_SEND_JS && e.javascript ? *e.javascript
                                                               : "<type " + std::to_string(e.type) + ">");
    shell.clear_calls();
    std::vector<std::string> found;
    for (std::string& script : all)
      if (!script.starts_with("QVX.client.dataStatus(") && !script.starts_with("QVX.client.setLoggingState("))
        found.push_back(std::move(script));
    return found;
  }
  // The pulling thread was asked to run its next pass at once.
  bool pull_woken() {
    std::lock_guard lock(daemon->pull_worker.mutex);
    return daemon->pull_worker.wake;
  }
  // The settings as the next start reads them.
  static std::unique_ptr<config> saved() {
    auto read = std::make_unique<config>();
    read->set_defaults();
    read->save_enabled.set(false);
    EXPECT_TRUE(read->load_from_disk(config::file_path()));
    return read;
  }

  recording_ui& shell;
  config& cfg;
  std::shared_ptr<qv::windows_daemon> daemon = std::make_shared<qv::windows_daemon>();
};

}  // namespace qv_test

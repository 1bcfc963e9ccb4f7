#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/time_point.h"
#include "core/version.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/focus_manager.h"
#include "ui/ui.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int64_t start_s = 1'700'000'000;

// A shell whose tray cannot be set and whose page cannot be reloaded: the
// tray step throws on every tick, and so does a reload event.
class broken_ui : public qv_test::recording_ui {
 public:
  int get_tray_icon_state() override {
    qv_test::recording_ui::get_tray_icon_state();
    throw std::runtime_error("tray gone");
  }
  void reload_assistant_window() override {
    qv_test::recording_ui::reload_assistant_window();
    throw std::runtime_error("no page");
  }
};

class PeriodicStep : public qv_test::sandboxed_test {
 protected:
  PeriodicStep() : shell(qv_test::recording_ui::install()) {
    debug_log::init();
    config& settings = config::instance();
    settings.debug_log_level.set(0xFFFF);
    settings.logging_enabled.set(true);
    settings.logging_schedule_enabled.set(false);
    settings.check_updates.set(false);  // no weekly check against a real host
    settings.paused_until.set(0);
    settings.logging_schedule_override_until.set(0);
    settings.status_message.set("Ready");
    shell.shown_status = "Ready";
    shell.initialized = true;
    FocusManager::instance().resetForTests();
    at(start_s);
  }
  ~PeriodicStep() override {
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
  }

  static void at(std::int64_t seconds) {
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds)));
  }

  // The configuration as saved, read back from its file.
  static std::unique_ptr<config> saved() {
    auto read_back = std::make_unique<config>();
    read_back->load_from_disk(config::file_path());
    return read_back;
  }

  // The scripts the ticks sent or left queued (the queue is emptied), but
  // the logging state's.
  std::vector<std::string> scripts() {
    std::vector<std::string> sent = shell.first_arguments_of("send_javascript_to_assistant_webview");
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      if (e.type == UI_EVENT_SEND_JS && e.javascript) sent.push_back(*e.javascript);
    shell.clear_calls();
    std::erase_if(sent, [](const std::string& script) { return script.starts_with("QVX.client.setLoggingState("); });
    return sent;
  }

  qv_test::recording_ui& shell;
};

TEST_F(PeriodicStep, APauseOrOverrideThatRanOutMovesADayBackOnceAndOneSetTooFarAheadEnds) {
  config& settings = config::instance();
  const qv::time_point tick = qv::now();
  settings.paused_until.set(tick - qv::minutes(5));
  settings.logging_schedule_override_until.set(tick - qv::minutes(1));
  shell.event_handler();
  EXPECT_EQ(settings.paused_until.get(), tick - qv::hours(24));
  EXPECT_EQ(settings.logging_schedule_override_until.get(), tick - qv::hours(24));
  EXPECT_EQ(saved()->paused_until.get(), tick - qv::hours(24));

  at(start_s + 1);  // the tick after changes nothing
  shell.event_handler();
  EXPECT_EQ(settings.paused_until.get(), tick - qv::hours(24));
  EXPECT_EQ(settings.logging_schedule_override_until.get(), tick - qv::hours(24));

  // A running pause and one more than a day old are left as they are.
  settings.paused_until.set(qv::now() + qv::minutes(10));
  settings.logging_schedule_override_until.set(qv::now() - qv::hours(30));
  shell.event_handler();
  EXPECT_EQ(settings.paused_until.get(), qv::now() + qv::minutes(10));
  EXPECT_EQ(settings.logging_schedule_override_until.get(), qv::now() - qv::hours(30));

  // A hand-edited override 30 hours ahead is ended.
  settings.logging_schedule_override_until.set(qv::now() + qv::hours(30));
  shell.event_handler();
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS,
                              "[ui:expire_logging_schedule_override] Override was more than 24 hours out, ending it"));
  EXPECT_EQ(settings.logging_schedule_override_until.get(), qv::now() - qv::hours(24));
  EXPECT_EQ(saved()->logging_schedule_override_until.get(), qv::now() - qv::hours(24));
}

TEST_F(PeriodicStep, APauseThatRunsOutRaisesOneAlertAndOneEndedByTheUserNone) {
  struct ending {
    const char* name;
    bool by_user;
    std::vector<std::string> alerts;
  };
  for (const ending& end : {ending{"runs out", false, {"Quorvel is now unpaused."}}, ending{"by the user", true, {}}}) {
    SCOPED_TRACE(end.name);
    shell.clear_calls();
    at(start_s);
    config::instance().paused_until.set(qv::now() + qv::minutes(15));
    shell.event_handler();
    shell.event_handler();
    EXPECT_THAT(scripts(), IsEmpty());

    at(start_s + 15 * 60);
    if (end.by_user) shell.user_ended_pause = true;
    for (int i = 0; i < 4; ++i) shell.event_handler();  // the alert comes on the tick after its queuing
    EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), testing::ContainerEq(end.alerts));
    EXPECT_THAT(scripts(), ElementsAre("QVX.client.swapPause(false);"));
    at(start_s + 16 * 60);
    shell.event_handler();
    EXPECT_THAT(scripts(), IsEmpty());
    EXPECT_FALSE(shell.user_ended_pause);
  }
}

TEST_F(PeriodicStep, BeforeInitialisationOnlyEventsAreTakenAndMarkingItShowsTheSignInPageWhenSignedOut) {
  shell.initialized = false;
  shell.queue_alert_message("waiting");
  ui_event reload;
  reload.type = UI_EVENT_RELOAD_ASSISTANT;
  shell.queue_event(reload);
  shell.event_handler();
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui::event_handler] UI has not been initialized, skipping UI events"));
  EXPECT_EQ(shell.count("reload_assistant_window"), 1u);
  EXPECT_EQ(shell.count("ux_display_alert_message"), 0u);
  EXPECT_EQ(shell.count("get_tray_icon_state"), 0u);

  config& settings = config::instance();
  for (const bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in ? "signed in" : "signed out");
    settings.account_key.set(signed_in ? "account-key-1" : "");
    settings.data_key.set(signed_in ? "data-key-1" : "");
    settings.last_version_launched.set("1.0.0.0");
    shell.clear_calls();
    shell.initialized = false;
    shell.mark_initialized();
    EXPECT_TRUE(shell.initialized);
    EXPECT_EQ(saved()->last_version_launched.get(), qv::version);
    EXPECT_EQ(shell.count("show_assistant_window"), signed_in ? 0u : 1u);
  }
  shell.event_handler();  // the waiting alert comes with the first initialised tick
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("waiting"));
}

TEST_F(PeriodicStep, AStepThatThrowsIsLoggedAndTheOtherStepsAndTheEventStillRun) {
  auto made = std::make_unique<broken_ui>();
  broken_ui& broken = *made;
  qv::ui::set_instance_for_tests(std::move(made));
  broken.initialized = true;
  broken.shown_status = "Ready";
  broken.queue_alert_message("still shown");
  ui_event reload;
  reload.type = UI_EVENT_RELOAD_ASSISTANT;
  broken.queue_event(reload);
  ui_event open;
  open.type = UI_EVENT_OPEN_ASSISTANT;
  broken.queue_event(open);

  EXPECT_EQ(broken.event_handler(), 0);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui::event_handler] display_tray_icon failed: tray gone"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui::event_handler] handle_event failed: no page"));
  EXPECT_THAT(broken.first_arguments_of("ux_display_alert_message"), ElementsAre("still shown"));

  // The failed event was taken off the queue: the next tick takes the next one.
  broken.event_handler();
  EXPECT_EQ(broken.count("reload_assistant_window"), 1u);
  EXPECT_EQ(broken.count("show_assistant_window"), 1u);
}

}  // namespace

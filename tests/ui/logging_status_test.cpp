#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/focus_manager.h"
#include "ui/logging_status.h"
#include "ui/ui.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Monday 2026-03-02 12:00:00 UTC; the sandbox's zone is UTC.
constexpr qv::time_point noon = 1'772'452'800LL * qv::ticks_per_second;
constexpr std::int64_t ms(qv::time_point at) { return at / 10'000; }
constexpr ULONGLONG boot_ticks = 50'000'000;  // ms

class LoggingStatus : public qv_test::sandboxed_test {
 protected:
  LoggingStatus() : shell(qv_test::recording_ui::install()), cfg(config::instance()) {
    debug_log::init();
    cfg.debug_log_level.set(0xFFFF);
    cfg.logging_enabled.set(true);
    cfg.paused_until.set(0);
    cfg.logging_schedule_override_until.set(0);
    cfg.logging_schedule_enabled.set(false);
    cfg.offline_time_enabled.set(true);
    // The tick's weekly update check would ask the service.
    cfg.check_updates.set(false);
    cfg.idle_time_away.set(300);
    cfg.idle_exempt_in_front.set(false);
    cfg.account_key.set("");
    cfg.data_key.set("");
    FocusManager::instance().resetForTests();
    set_time(noon);
    set_idle_seconds(0);
    shell.initialized = true;
  }
  ~LoggingStatus() override {
    FocusManager::instance().resetForTests();
    platform::driver::unfreeze_clock();
    platform::driver::unfreeze_tick_count();
    qv::ui::set_instance_for_tests(nullptr);
  }

  void set_time(qv::time_point at) {
    now = at;
    platform::driver::freeze_clock(platform::driver::file_time{platform::driver::ticks{at}});
    // The tick count moves with the clock, so idle times follow it.
    tick_count = boot_ticks + static_cast<ULONGLONG>((at - noon) / 10'000);
    platform::driver::freeze_tick_count(tick_count);
  }
  void set_idle_seconds(std::int64_t idle) {
    platform::driver::set_last_input_tick(static_cast<DWORD>(tick_count - static_cast<ULONGLONG>(idle) * 1000));
  }
  // Inside 08:00 to the given stop, every day.
  void schedule_until(std::int32_t stop_seconds) {
    cfg.logging_schedule_enabled.set(true);
    cfg.logging_scheduled_days.set(0x7f);
    cfg.logging_scheduled_start_hour.set(8 * 3600);
    cfg.logging_scheduled_stop_hour.set(stop_seconds);
  }
  void sign_in() {
    cfg.account_key.set("account-key-for-status-tests");
    cfg.data_key.set("data-key-for-status-tests");
  }

  // What waits in the event queue, oldest first (left empty).
  std::vector<std::string> drain() {
    std::vector<std::string> found;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      found.push_back(e.type == UI_EVENT_SEND_JS && e.javascript ? *e.javascript
                                                                 : "<type " + std::to_string(e.type) + ">");
    return found;
  }
  static std::string status_script(const std::string& key) {
    return "QVX.client.dataStatus(\"" + get_text_for_key(key) + "\");";
  }

  qv_test::recording_ui& shell;
  config& cfg;
  qv::time_point now = 0;
  ULONGLONG tick_count = 0;
};

TEST_F(LoggingStatus, FreshInstallShowsActivationIncompleteOnceOverManyTicks) {
  cfg.status_message.set("");
  for (int i = 0; i < 5; ++i) shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("send_javascript_to_assistant_webview"),
              ElementsAre(status_script("status_message_activation_incomplete")));
  EXPECT_EQ(cfg.status_error.get(), 0);
}

TEST_F(LoggingStatus, PauseShowsPausedThenWasPausedOnceEach) {
  sign_in();
  cfg.status_message.set("Last sent at 11:58 AM");
  shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre("QVX.client.dataStatus(\"Last sent at 11:58 AM\");"));

  cfg.paused_until.set(noon + qv::minutes(30));
  for (int i = 0; i < 3; ++i) shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre(status_script("status_message_is_paused")));

  set_time(noon + qv::minutes(30));
  for (int i = 0; i < 3; ++i) shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre(status_script("status_message_was_paused")));
  EXPECT_FALSE(shell.status_was_paused);

  // Another writer's text replaces it, and the paused text is not set again.
  cfg.status_message.set("Last sent at 12:31 PM");
  shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre("QVX.client.dataStatus(\"Last sent at 12:31 PM\");"));
}

TEST_F(LoggingStatus, OutsideTheScheduleShowsPausedAndDisabledLoggingItsOwnText) {
  sign_in();
  schedule_until(11 * 3600);  // closed at noon
  shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre(status_script("status_message_is_paused")));

  cfg.logging_enabled.set(false);
  shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre(status_script("status_message_disabled_by_admin")));
}

TEST_F(LoggingStatus, SignedOutClientIsNeverShownAsPaused) {
  cfg.paused_until.set(noon + qv::minutes(30));
  cfg.status_message.set("");
  shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre(status_script("status_message_activation_incomplete")));
  EXPECT_FALSE(shell.status_was_paused);
}

TEST_F(LoggingStatus, AnyStatusTextReachesThePageAsOneJsonString) {
  cfg.status_message.set("Upload failed: \"host\" said\nno \\ </script> \x01 bad \xC3(");
  shell.update_status_text();
  EXPECT_THAT(drain(), ElementsAre("QVX.client.dataStatus(\"Upload failed: \\\"host\\\" said\\nno \\\\ </script> "
                                   "\\u0001 bad \xEF\xBF\xBD(\");"));
  EXPECT_EQ(shell.shown_status, cfg.status_message.get());
}

struct state_case {
  const char* name;
  bool logging_enabled;
  qv::time_point paused_until;
  qv::time_point override_until;
  bool outside_schedule;
  std::string json;
};

TEST_F(LoggingStatus, LoggingStateObjectIsExactCompactJson) {
  const std::int64_t start_tomorrow = ms(noon + qv::hours(20));  // 08:00 next day
  const std::int64_t stop_tomorrow = ms(noon + qv::hours(23));   // 11:00 next day
  const std::vector<state_case> cases = {
      {"active", true, 0, 0, false,
       R"({"next_schedule_start":null,"next_schedule_stop":null,"paused_until":null,)"
       R"("schedule_override_until":null,"state":"logging"})"},
      {"paused", true, noon + qv::hours(1), 0, false,
       R"({"next_schedule_start":null,"next_schedule_stop":null,"paused_until":)" +
           std::to_string(ms(noon + qv::hours(1))) + R"(,"schedule_override_until":null,"state":"paused"})"},
      {"pause over", true, noon - qv::seconds(1), 0, false,
       R"({"next_schedule_start":null,"next_schedule_stop":null,"paused_until":null,)"
       R"("schedule_override_until":null,"state":"logging"})"},
      {"outside schedule", true, 0, 0, true,
       R"({"next_schedule_start":)" + std::to_string(start_tomorrow) + R"(,"next_schedule_stop":)" +
           std::to_string(stop_tomorrow) +
           R"(,"paused_until":null,"schedule_override_until":null,"state":"scheduled_downtime"})"},
      {"override", true, 0, noon + qv::hours(2), true,
       R"({"next_schedule_start":)" + std::to_string(start_tomorrow) + R"(,"next_schedule_stop":)" +
           std::to_string(stop_tomorrow) + R"(,"paused_until":null,"schedule_override_until":)" +
           std::to_string(ms(noon + qv::hours(2))) + R"(,"state":"logging"})"},
      {"disabled", false, noon + qv::hours(1), 0, false,
       R"({"next_schedule_start":null,"next_schedule_stop":null,"paused_until":)" +
           std::to_string(ms(noon + qv::hours(1))) + R"(,"schedule_override_until":null,"state":"disabled_by_admin"})"},
  };
  shell.assistant_ready = true;
  for (const state_case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.logging_enabled.set(c.logging_enabled);
    cfg.paused_until.set(c.paused_until);
    cfg.logging_schedule_override_until.set(c.override_until);
    if (c.outside_schedule)
      schedule_until(11 * 3600);
    else
      cfg.logging_schedule_enabled.set(false);
    shell.sent_logging_state.clear();
    shell.send_logging_state_if_needed();
    EXPECT_THAT(drain(), ElementsAre("QVX.client.setLoggingState(" + c.json + ");"));
    EXPECT_EQ(shell.sent_logging_state, c.json);
  }
}

TEST_F(LoggingStatus, LoggingStateIsSentOncePerChangeAndWaitsForThePage) {
  shell.send_logging_state_if_needed();
  EXPECT_THAT(drain(), IsEmpty());

  shell.assistant_ready = true;
  for (int i = 0; i < 3; ++i) shell.send_logging_state_if_needed();
  EXPECT_EQ(drain().size(), 1u);

  cfg.paused_until.set(noon + qv::hours(1));
  for (int i = 0; i < 3; ++i) shell.send_logging_state_if_needed();
  EXPECT_EQ(drain().size(), 1u);

  // A page that reloads gets it again once it is ready.
  shell.assistant_ready = false;
  shell.send_logging_state_if_needed();
  shell.assistant_ready = true;
  shell.send_logging_state_if_needed();
  EXPECT_EQ(drain().size(), 1u);
}

struct closing_case {
  const char* name;
  qv::duration first_tick_after;  // from the stop
  std::int64_t idle_seconds;
  bool opens;
};

TEST_F(LoggingStatus, ScheduleClosingWhileTheUserWorksOpensTheAssistantOnce) {
  const std::vector<closing_case> cases = {
      {"at work", qv::seconds(1), 0, true},
      {"last moment", qv::seconds(299), 10, true},
      {"too late", qv::seconds(300), 0, false},
      {"away", qv::seconds(1), 300, false},
  };
  shell.assistant_ready = true;
  schedule_until(12 * 3600 + 60);  // closes at 12:01
  const qv::time_point stop = noon + qv::minutes(1);
  for (const closing_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_time(noon);
    set_idle_seconds(0);
    shell.open_assistant_at_scheduled_downtime();
    ASSERT_EQ(shell.next_schedule_stop, stop);
    EXPECT_EQ(shell.schedule_stop_ms.load(), ms(stop));
    shell.sent_logging_state.clear();

    set_time(stop + c.first_tick_after);
    set_idle_seconds(c.idle_seconds);
    for (int i = 0; i < 3; ++i) shell.open_assistant_at_scheduled_downtime();
    const std::vector<std::string> queued = drain();
    if (c.opens) {
      ASSERT_EQ(queued.size(), 2u);
      EXPECT_THAT(queued[0], testing::HasSubstr(R"("state":"scheduled_downtime")"));
      EXPECT_EQ(queued[1], "<type " + std::to_string(UI_EVENT_OPEN_ASSISTANT) + ">");
    } else {
      EXPECT_THAT(queued, IsEmpty());
    }
    EXPECT_FALSE(shell.next_schedule_stop.has_value());
    EXPECT_EQ(shell.schedule_stop_ms.load(), ms(stop));  // never cleared
  }
}

TEST_F(LoggingStatus, ScheduleClosingDuringAPauseOrOverrideOpensNothing) {
  schedule_until(12 * 3600 + 60);
  for (int pause = 0; pause < 2; ++pause) {
    SCOPED_TRACE(pause ? "paused" : "override");
    set_time(noon);
    shell.open_assistant_at_scheduled_downtime();
    cfg.paused_until.set(pause ? noon + qv::hours(1) : 0);
    cfg.logging_schedule_override_until.set(pause ? 0 : noon + qv::hours(1));
    set_time(noon + qv::minutes(1) + qv::seconds(1));
    shell.open_assistant_at_scheduled_downtime();
    EXPECT_THAT(drain(), IsEmpty());
  }
}

TEST_F(LoggingStatus, OfflinePromptAfterALongAbsenceOnceThenDisarmed) {
  set_idle_seconds(301);
  shell.display_offline_time();
  EXPECT_TRUE(shell.offline_prompt_armed);
  EXPECT_EQ(shell.offline_idle_start, noon - qv::seconds(301));

  set_time(noon + qv::minutes(10));
  set_idle_seconds(901);
  shell.display_offline_time();
  EXPECT_TRUE(shell.offline_prompt_armed);
  EXPECT_THAT(drain(), IsEmpty());

  set_idle_seconds(0);
  for (int i = 0; i < 3; ++i) shell.display_offline_time();
  EXPECT_THAT(drain(), ElementsAre("QVX.client.openOfflineTimeWindow(\"2026-03-02 11:54:59\");"));
  EXPECT_EQ(shell.count("show_assistant_window"), 1u);
  EXPECT_FALSE(shell.offline_prompt_armed);
  EXPECT_EQ(shell.offline_idle_start, invalid_time());
}

TEST_F(LoggingStatus, OfflinePromptEdgesOfferNothing) {
  // Idle exactly the away time: not yet away.
  set_idle_seconds(300);
  shell.display_offline_time();
  EXPECT_FALSE(shell.offline_prompt_armed);

  // Away five hours: not offered.
  set_idle_seconds(301);
  shell.display_offline_time();
  set_time(noon + qv::hours(5));
  set_idle_seconds(5 * 3600 + 301);
  shell.display_offline_time();
  EXPECT_FALSE(shell.offline_prompt_armed);
  EXPECT_EQ(shell.offline_idle_start, invalid_time());
  set_idle_seconds(0);
  shell.display_offline_time();
  EXPECT_THAT(drain(), IsEmpty());

  // Logging off: no prompt even after a short absence.
  set_idle_seconds(400);
  shell.display_offline_time();
  cfg.logging_enabled.set(false);
  set_idle_seconds(0);
  shell.display_offline_time();
  EXPECT_THAT(drain(), IsEmpty());
  EXPECT_EQ(shell.count("show_assistant_window"), 0u);
}

TEST_F(LoggingStatus, NoOfflinePromptWhileAnExemptApplicationOrASessionIsInFront) {
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session ? "focus session" : "idle-exempt application");
    cfg.idle_exempt_in_front.set(!session);
    {
      FocusManager& focus = FocusManager::instance();
      std::lock_guard lock(focus.mutex);
      focus.state_type = session ? 2 : 0;
    }
    set_idle_seconds(400);
    shell.display_offline_time();
    EXPECT_FALSE(shell.offline_prompt_armed);
    EXPECT_EQ(shell.offline_idle_start, invalid_time());
  }
}

}  // namespace

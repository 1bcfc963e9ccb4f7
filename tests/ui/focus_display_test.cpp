#include "ui/focus_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/service_fixture.h"
#include "tracking/focus_manager.h"
#include "ui/ui.h"

namespace {

using QVCore::Network::API::UserGlobalState;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int64_t start_s = 1'700'000'000;
constexpr ULONGLONG start_tick = 50'000'000;

class FocusDisplay : public qv_test::service_test {
 protected:
  FocusDisplay() : shell(qv_test::recording_ui::install()) {
    debug_log::init();
    config& settings = config::instance();
    settings.debug_log_level.set(0xFFFF);
    settings.logging_enabled.set(true);
    settings.logging_schedule_enabled.set(false);
    settings.paused_until.set(0);
    settings.logging_schedule_override_until.set(0);
    settings.status_error.set(0);
    settings.web_notifications_unread.set(false);
    settings.ui_sounds_on.set(true);
    settings.focus_end_notify.set(true);
    // The tick's weekly update check would ask the service.
    settings.check_updates.set(false);
    focus().resetForTests();
    // Stopping a session tells the service.
    fake.set_standing(qv_fake::operation::get_blocked_list,
                      qv_fake::reply::json(200, R"({"blocking_enabled":true,"block_apps":false,"block_list":[],)"
                                                R"("extended_domain_list":[],"user_global_state":null})"));
    at(start_s);
    platform::driver::freeze_tick_count(start_tick);
    shell.initialized = true;
    shell.assistant_ready = true;
    shell.assistant_visible = true;
  }
  void TearDown() override {
    focus().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
    EXPECT_THAT(fake.violations(), IsEmpty());
  }

  static FocusManager& focus() { return FocusManager::instance(); }

  static void at(std::int64_t seconds, std::chrono::milliseconds more = {}) {
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds)));
    platform::driver::advance_clock(more);
  }

  // A session the service reports, counted down by the client, without lists.
  static void report(bool timer, std::int64_t begins, std::int64_t ends, bool strict = false) {
    UserGlobalState ugs;
    ugs.state_type = 2;
    ugs.is_timer = timer;
    ugs.strict_focus = strict;
    ugs.start_time_epoch = static_cast<int>(begins);
    ugs.expiration = static_cast<int>(ends);
    focus().respondToUGS(ugs);
  }

  // Every script the ticks produced, sent or still queued (the queue is
  // emptied), but the status and logging-state steps' own.
  std::vector<std::string> scripts() {
    std::vector<std::string> sent = shell.first_arguments_of("send_javascript_to_assistant_webview");
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      if (e.type == UI_EVENT_SEND_JS && e.javascript) sent.push_back(*e.javascript);
    shell.clear_calls();
    std::vector<std::string> found;
    for (std::string& script : sent)
      if (!script.starts_with("QVX.client.dataStatus(") && !script.starts_with("QVX.client.setLoggingState(") &&
          !script.starts_with("if (QVX.client.setPageState)"))
        found.push_back(std::move(script));
    return found;
  }

  qv_test::recording_ui& shell;
};

TEST_F(FocusDisplay, FocusSessionIsAnnouncedCountedDownEndedAndReportedFinished) {
  report(false, start_s - 600, start_s + 900);  // 25 minutes, 10 gone
  shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("Focus session started."));
  EXPECT_THAT(shell.first_arguments_of("set_tray_icon_for_session"), ElementsAre("focus_session:00:15:00"));
  EXPECT_THAT(shell.first_arguments_of("set_tray_icon_state"), ElementsAre("5"));
  EXPECT_THAT(scripts(), ElementsAre(R"(QVX.client.timerTick({"display":"00:15:00","kind":"focus_session",)"
                                     R"("percentComplete":0.4,"secondsRemaining":900,"secondsSinceStart":600});)"));

  // One script per change of the clock text: four ticks a second send one.
  for (int quarter = 1; quarter <= 8; ++quarter) {
    at(start_s, std::chrono::milliseconds(250 * quarter));
    shell.event_handler();
  }
  EXPECT_EQ(shell.count("set_tray_icon_for_session"), 8u);  // the tray is set on every tick
  EXPECT_EQ(shell.count("ux_display_alert_message"), 0u);
  const std::vector<std::string> sent = scripts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(sent[0], testing::HasSubstr(R"("display":"00:14:59")"));
  EXPECT_THAT(sent[1], testing::HasSubstr(R"("display":"00:14:58")"));

  // Its end passes: stopped here and the service told, then reported finished.
  at(start_s + 900);
  shell.event_handler();
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  EXPECT_EQ(shell.count("show_assistant_window"), 1u);
  EXPECT_THAT(shell.first_arguments_of("play_sound"), ElementsAre("End_Of_Session_Report.wav"));
  EXPECT_THAT(shell.first_arguments_of("set_tray_icon_state"), ElementsAre("0"));
  EXPECT_THAT(scripts(), ElementsAre("QVX.client.swapFocus(false);", "QVX.client.focusSessionCompleted();"));
  EXPECT_TRUE(qv_test::log_contains("[ui::detect_focus_session_finished] Focus Session finished"));
  focus().waitForTasks();
  ASSERT_EQ(fake.requests(qv_fake::operation::get_blocked_list).size(), 1u);

  // Nothing more on later ticks.
  at(start_s + 901);
  shell.event_handler();
  EXPECT_THAT(scripts(), IsEmpty());
  EXPECT_EQ(shell.count("ux_display_alert_message"), 0u);
}

TEST_F(FocusDisplay, TimerCountsUpAndEndsWithoutAFinishedNotice) {
  report(true, start_s - 3725, start_s + 100);
  shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("Timer started."));
  EXPECT_THAT(shell.first_arguments_of("set_tray_icon_state"), ElementsAre("6"));
  EXPECT_THAT(scripts(), ElementsAre(R"(QVX.client.timerTick({"display":"01:02:05","kind":"timer",)"
                                     R"("percentComplete":0.0,"secondsRemaining":100,"secondsSinceStart":3725});)"));
  at(start_s + 100);
  shell.event_handler();
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  EXPECT_EQ(shell.count("show_assistant_window"), 0u);
  EXPECT_EQ(shell.count("play_sound"), 0u);
  EXPECT_THAT(scripts(), ElementsAre("QVX.client.swapFocus(false);"));
}

TEST_F(FocusDisplay, StrictSessionIsShownAndEndedLocallyLikeAnyOther) {
  report(false, start_s, start_s + 60, true);
  EXPECT_TRUE(focus().getSessionFacts().strict_focus);
  shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("set_tray_icon_state"), ElementsAre("5"));
  at(start_s + 61);
  shell.event_handler();
  const FocusManager::session_facts after = focus().getSessionFacts();
  EXPECT_EQ(after.state_type, 0);
  EXPECT_FALSE(after.strict_focus);
  EXPECT_THAT(scripts(), ElementsAre(testing::StartsWith("QVX.client.timerTick("), "QVX.client.swapFocus(false);",
                                     "QVX.client.focusSessionCompleted();"));
}

TEST_F(FocusDisplay, APageThatAskedWithinAMinuteGetsOnlyTheStartSound) {
  struct row {
    std::int64_t asked_ago_ms;  // 0: the page did not ask
    bool alert;
  };
  for (const row r : {row{20'000, false}, row{59'999, false}, row{60'000, true}, row{0, true}}) {
    SCOPED_TRACE(r.asked_ago_ms);
    focus().resetForTests();
    shell.event_handler();  // sees no session
    shell.clear_calls();
    shell.page_session_request_ms = r.asked_ago_ms ? static_cast<std::int64_t>(start_tick) - r.asked_ago_ms : 0;
    report(false, start_s, start_s + 600);
    shell.event_handler();
    EXPECT_EQ(shell.page_session_request_ms.load(), 0);
    if (r.alert) {
      EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("Focus session started."));
      EXPECT_EQ(shell.count("play_sound"), 0u);  // the balloon brings its own
    } else {
      EXPECT_EQ(shell.count("ux_display_alert_message"), 0u);
      EXPECT_THAT(shell.first_arguments_of("play_sound"), ElementsAre("Focus_Session_Start.wav"));
    }
  }
}

TEST_F(FocusDisplay, FinishedNoticeOnlyForASessionThatRanOutByItself) {
  struct row {
    const char* name;
    std::int64_t seen_at;  // seconds from the end when the session is gone
    bool stopped;          // stopped before its end (tray, page or service)
    bool by_user;
    bool notify;
    bool notice;
  };
  const std::vector<row> rows = {
      {"stopped two minutes early", -120, true, false, true, false},
      {"stopped five seconds early", -5, true, false, true, true},
      {"stopped by the user five seconds early", -5, true, true, true, false},
      {"ran out", 0, false, false, true, true},
      {"noticed 299 s late", 299, false, false, true, true},
      {"noticed 300 s late", 300, false, false, true, false},
      {"ran out with the notice off", 0, false, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    config::instance().focus_end_notify.set(r.notify);
    at(start_s);
    report(false, start_s, start_s + 600);
    shell.event_handler();
    scripts();
    at(start_s + 600 + r.seen_at);
    if (r.stopped) {
      shell.user_ended_session = r.by_user;
      focus().stopSession();
    }
    shell.event_handler();
    std::vector<std::string> sent = scripts();
    const bool noticed = std::find(sent.begin(), sent.end(), "QVX.client.focusSessionCompleted();") != sent.end();
    EXPECT_EQ(noticed, r.notice);
    EXPECT_FALSE(shell.watched_session_end);
    EXPECT_FALSE(shell.user_ended_session);
    focus().waitForTasks();
  }
}

TEST_F(FocusDisplay, SessionWithoutAnEndIsStoppedOnTheTickAfterItsAnnouncement) {
  UserGlobalState ugs;
  ugs.state_type = 2;
  ugs.start_time_epoch = static_cast<int>(start_s);
  focus().respondToUGS(ugs);
  shell.event_handler();
  EXPECT_EQ(focus().getSessionFacts().state_type, 2);
  shell.event_handler();
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  EXPECT_THAT(scripts(), testing::Contains("QVX.client.swapFocus(false);"));
}

TEST_F(FocusDisplay, HiddenWindowGetsNoTickAndShowingItSendsTheCurrentOne) {
  report(false, start_s, start_s + 600);
  shell.assistant_visible = false;
  shell.event_handler();
  at(start_s + 1);
  shell.event_handler();
  EXPECT_THAT(scripts(), IsEmpty());
  shell.assistant_visible = true;
  shell.assistant_ready = false;  // the page is not ready yet
  shell.event_handler();
  EXPECT_THAT(scripts(), IsEmpty());
  shell.assistant_ready = true;
  shell.event_handler();
  EXPECT_THAT(scripts(), ElementsAre(testing::HasSubstr(R"("display":"00:09:59")")));
}

TEST_F(FocusDisplay, TrayStateFollowsLoggingThenSessionErrorAndFeed) {
  struct row {
    const char* name;
    bool paused, state_one, session, error, unread;
    int state;
  };
  const std::vector<row> rows = {
      {"active", false, false, false, false, false, 0},
      {"error", false, false, false, true, false, 2},
      {"error while paused", true, false, false, true, false, 1},
      {"session while paused", true, false, true, false, false, 1},
      {"unread feed", false, false, false, false, true, 3},
      {"reported session before the error", false, true, false, true, true, 4},
      {"counted session before everything", false, false, true, true, true, 5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    focus().resetForTests();
    config& settings = config::instance();
    settings.paused_until.set(r.paused ? qv::now() + qv::minutes(5) : 0);
    settings.status_error.set(r.error ? 1 : 0);
    settings.web_notifications_unread.set(r.unread);
    if (r.session) report(false, start_s, start_s + 600);
    if (r.state_one) {
      std::lock_guard lock(focus().mutex);
      focus().state_type = 1;
    }
    shell.tray_state = -1;
    shell.event_handler();
    shell.event_handler();
    EXPECT_EQ(shell.tray_state.load(), r.state);
    // States other than a counted session's are set only when they change.
    if (r.state != 5) {
      EXPECT_EQ(shell.count("set_tray_icon_state"), 1u);
    }
    shell.session_start_seen = false;
    scripts();
  }
}

TEST_F(FocusDisplay, ClockTextIsHoursMinutesSecondsCutToEightCharacters) {
  using qv::focus_display::clock_text;
  EXPECT_EQ(clock_text(0), "00:00:00");
  EXPECT_EQ(clock_text(3725), "01:02:05");
  EXPECT_EQ(clock_text(359'999), "99:59:59");
  EXPECT_EQ(clock_text(360'000), "100:00:0");
  EXPECT_EQ(clock_text(-5), "00:00:00");
  EXPECT_EQ(clock_text(std::numeric_limits<std::int64_t>::max()), "25620477");
}

TEST_F(FocusDisplay, ExtremeTimesNeitherWrapNorLeaveTheRange) {
  FocusManager::session_facts facts;
  facts.state_type = 2;
  facts.start_time = std::numeric_limits<qv::time_point>::min();
  facts.end_time = std::numeric_limits<qv::time_point>::max();
  const auto shown = qv::focus_display::session_display_of(facts, qv::seconds(start_s));
  ASSERT_TRUE(shown);
  EXPECT_GT(shown->seconds_remaining, 0);
  EXPECT_GT(shown->seconds_since_start, 0);
  EXPECT_GE(shown->percent_complete, 0.0);
  EXPECT_LE(shown->percent_complete, 1.0);
  EXPECT_EQ(shown->display.size(), 8u);

  facts.start_time = std::numeric_limits<qv::time_point>::max();  // starts in the future
  facts.end_time = std::numeric_limits<qv::time_point>::min();    // ended long ago
  const auto odd = qv::focus_display::session_display_of(facts, qv::seconds(start_s));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->seconds_remaining, 0);
  EXPECT_EQ(odd->seconds_since_start, 0);
  EXPECT_EQ(odd->percent_complete, 0.0);
  EXPECT_EQ(odd->display, "00:00:00");
}

}  // namespace

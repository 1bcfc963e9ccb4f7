#include "ui/tray_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/time_point.h"
#include "network/sign_in_service.h"
#include "ui/detail/command_fixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();

// The menu the shell builds from the model, top to bottom, without its
// separators: the status line in brackets, a disabled item marked greyed.
std::vector<std::string> menu_of(const qv::tray_menu_model& m) {
  std::vector<std::string> items;
  const auto item = [&](bool shown, const std::string& text, bool enabled) {
    if (shown) items.push_back(enabled ? text : text + " (greyed)");
  };
  item(m.show_log_in, "Log In", true);
  if (!m.status_line.empty()) items.push_back("[" + m.status_line + "]");
  item(m.show_dashboard, "Go to Dashboard", true);
  item(m.show_open_assistant, "Open Assistant", true);
  item(m.show_start_focus_session, "Start Focus Session", m.start_focus_session_enabled);
  item(m.show_stop_focus_session, "Stop Focus Session", m.stop_focus_session_enabled);
  item(m.show_start_timer, "Start Timer", m.start_timer_enabled);
  item(m.show_stop_timer, "Stop Timer", m.stop_timer_enabled);
  item(m.show_pause, "Pause", m.pause_enabled);
  item(m.show_unpause, "Unpause", true);
  item(m.show_strict_focus, m.strict_focus_on ? "Disable Strict Focus" : "Enable Strict Focus", m.strict_focus_enabled);
  item(true, "Help", true);
  item(m.show_log_out, "Log Out", m.log_out_enabled);
  item(true, "Quit", m.quit_enabled);
  return items;
}

class TrayMenu : public qv_test::command_test {
 protected:
  std::vector<std::string> menu_now() { return menu_of(qv::tray_menu_model_of(qv::focus_snapshot_of(cfg))); }
  // The schedule is open 08:00 to `stop_seconds` every day.
  void schedule_until(std::int32_t stop_seconds) {
    cfg.logging_schedule_enabled.set(true);
    cfg.logging_scheduled_days.set(0x7f);
    cfg.logging_scheduled_start_hour.set(8 * 3600);
    cfg.logging_scheduled_stop_hour.set(stop_seconds);
  }
};

TEST_F(TrayMenu, EachStateOfTheClientHasItsMenu) {
  struct row {
    const char* name;
    std::function<void()> set_up;
    std::vector<std::string> menu;
  };
  const std::vector<row> rows = {
      {"signed out, even while a strict session runs and logging is paused",
       [&] {
         cfg.data_key.set("");
         cfg.strict_focus.set(true);
         report(false, noon_s - 60, noon_s + 600, true);
         cfg.paused_until.set(time_at(noon_s + 600));
       },
       {"Log In", "Help", "Quit"}},
      {"nothing running",
       [] {},
       {"[No session running]", "Go to Dashboard", "Open Assistant", "Start Focus Session", "Start Timer", "Pause",
        "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"paused, 90 s left: minutes rounded up",
       [&] { cfg.paused_until.set(time_at(noon_s + 90)); },
       {"[Paused: 2 min left]", "Go to Dashboard", "Open Assistant", "Start Focus Session (greyed)",
        "Start Timer (greyed)", "Unpause", "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"paused, exactly 60 s left",
       [&] { cfg.paused_until.set(time_at(noon_s + 60)); },
       {"[Paused: 1 min left]", "Go to Dashboard", "Open Assistant", "Start Focus Session (greyed)",
        "Start Timer (greyed)", "Unpause", "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"paused until the next midnight",
       [&] { cfg.paused_until.set(midnight()); },
       {"[Paused until tomorrow]", "Go to Dashboard", "Open Assistant", "Start Focus Session (greyed)",
        "Start Timer (greyed)", "Unpause", "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"a timer running for 119 s",
       [&] { report(true, noon_s - 119, noon_s + 86'400 - 119); },
       {"[Timer: 1 min]", "Go to Dashboard", "Open Assistant", "Start Focus Session (greyed)", "Stop Timer",
        "Pause (greyed)", "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"a strict timer: the lock is for focus sessions only",
       [&] {
         cfg.strict_focus.set(true);
         report(true, noon_s - 119, noon_s + 86'400 - 119, true);
       },
       {"[Timer: 1 min]", "Go to Dashboard", "Open Assistant", "Start Focus Session (greyed)", "Stop Timer",
        "Pause (greyed)", "Disable Strict Focus", "Help", "Log Out", "Quit"}},
      {"a strict session with 3 minutes left, the setting off",
       [&] { report(false, noon_s - 1320, noon_s + 180, true); },
       {"[Focus Session: 3 min left]", "Go to Dashboard", "Open Assistant", "Stop Focus Session (greyed)",
        "Start Timer (greyed)", "Pause (greyed)", "Enable Strict Focus", "Help", "Log Out (greyed)", "Quit (greyed)"}},
      {"a session made strict by the setting",
       [&] {
         cfg.strict_focus.set(true);
         report(false, noon_s - 1320, noon_s + 180);
       },
       {"[Focus Session: 3 min left]", "Go to Dashboard", "Open Assistant", "Stop Focus Session (greyed)",
        "Start Timer (greyed)", "Pause (greyed)", "Disable Strict Focus (greyed)", "Help", "Log Out (greyed)",
        "Quit (greyed)"}},
      {"a session that is not strict",
       [&] { report(false, noon_s - 60, noon_s + 1510); },
       {"[Focus Session: 26 min left]", "Go to Dashboard", "Open Assistant", "Stop Focus Session",
        "Start Timer (greyed)", "Pause (greyed)", "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"pausing not allowed",
       [&] { cfg.pausing_allowed.set(false); },
       {"[No session running]", "Go to Dashboard", "Open Assistant", "Start Focus Session", "Start Timer",
        "Enable Strict Focus", "Help", "Log Out", "Quit"}},
      {"outside the logging hours",
       [&] { schedule_until(11 * 3600); },
       {"[Outside logging hours]", "Go to Dashboard", "Open Assistant", "Start Focus Session", "Start Timer", "Pause",
        "Enable Strict Focus", "Help", "Log Out", "Quit"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    focus().resetForTests();
    cfg.data_key.set("data-key-of-the-command-tests");
    cfg.strict_focus.set(false);
    cfg.pausing_allowed.set(true);
    cfg.paused_until.set(0);
    cfg.logging_schedule_enabled.set(false);
    r.set_up();
    EXPECT_THAT(menu_now(), ElementsAreArray(r.menu));
  }
}

TEST_F(TrayMenu, APauseEndingNearMidnightIsUntilTomorrowAndAHandSetOneNeverOverflows) {
  struct row {
    const char* name;
    qv::time_point paused_until;
    std::string status;
  };
  const qv::time_point next_midnight = midnight();
  ASSERT_EQ(next_midnight, time_at(noon_s + 12 * 3600));
  for (const row& r : {
           row{"59 s before midnight", next_midnight - qv::seconds(59), "Paused until tomorrow"},
           row{"59.9 s after midnight", next_midnight + qv::seconds(59) + 9'000'000, "Paused until tomorrow"},
           row{"60 s after midnight", next_midnight + qv::seconds(60), "Paused: 721 min left"},
           row{"60 s before midnight", next_midnight - qv::seconds(60), "Paused: 719 min left"},
           row{"at the end of time", most, "Paused: 15342745849 min left"},
       }) {
    SCOPED_TRACE(r.name);
    cfg.paused_until.set(r.paused_until);
    EXPECT_EQ(qv::tray_status_line(qv::focus_snapshot_of(cfg)), r.status);
  }
}

TEST_F(TrayMenu, AnOverrideOfTheScheduleShowsNoDowntime) {
  schedule_until(11 * 3600);
  cfg.logging_schedule_override_until.set(time_at(noon_s + 3600));
  EXPECT_EQ(qv::tray_status_line(qv::focus_snapshot_of(cfg)), "No session running");
  at(noon_s + 3600);
  EXPECT_EQ(qv::tray_status_line(qv::focus_snapshot_of(cfg)), "Outside logging hours");
}

// Signing in may wait on the service; the interface thread never does.
TEST_F(TrayMenu, NeitherThePeriodicStepNorTheMenuSignsIn) {
  std::atomic<bool> released{false};
  fake.set_standing(qv_fake::operation::perform_activate,
                    qv_fake::reply::json(500, "{}").when([&] { return released.load(); }));
  QVCore::Network::API::install_sign_in_service(cfg);
  cfg.activation_pending.set(true);
  cfg.activated_this_run.set(false);
  cfg.status_message.set("");
  shell.assistant_ready = true;
  for (int tick = 0; tick < 40; ++tick) {
    at(noon_s + tick);
    shell.event_handler();
  }
  const qv::tray_menu_model model = qv::tray_menu_model_of(qv::focus_snapshot_of(cfg));
  EXPECT_TRUE(model.show_log_out);  // signed in by the stored keys
  EXPECT_FALSE(shell.is_stop_refused());
  EXPECT_EQ(fake.request_count(qv_fake::operation::perform_activate), 0u);
  EXPECT_EQ(fake.request_count(qv_fake::operation::activate_with_token), 0u);

  // The question that may sign in does reach the fake.
  released = true;
  EXPECT_FALSE(cfg.is_activated());
  EXPECT_EQ(fake.request_count(qv_fake::operation::perform_activate), 1u);
}

TEST(TrayStatusLine, MinutesAreWholeAndNeverNegativeOrWrapped) {
  struct row {
    const char* name;
    qv::focus_snapshot facts;
    std::string status;
  };
  const auto paused = [](std::int64_t left) {
    return qv::focus_snapshot{.activated = true, .paused = true, .pause_seconds_left = left};
  };
  const auto timer = [](std::int64_t elapsed) {
    return qv::focus_snapshot{.activated = true, .running = true, .is_timer = true, .seconds_elapsed = elapsed};
  };
  const auto session = [](std::int64_t remaining) {
    return qv::focus_snapshot{.activated = true, .running = true, .seconds_remaining = remaining};
  };
  for (const row& r : {
           row{"pause, 1 s", paused(1), "Paused: 1 min left"},
           row{"pause, none left", paused(0), "Paused: 0 min left"},
           row{"pause, the longest", paused(most), "Paused: 153722867280912931 min left"},
           row{"timer, 59 s", timer(59), "Timer: 0 min"},
           row{"timer, 60 s", timer(60), "Timer: 1 min"},
           row{"timer, started in the future", timer(-5), "Timer: 0 min"},
           row{"timer, the longest", timer(most), "Timer: 153722867280912930 min"},
           row{"session, past its end", session(-30), "Focus Session: 0 min left"},
           row{"session, the longest", session(most), "Focus Session: 153722867280912931 min left"},
           row{"the pause before the session",
               [] {
                 qv::focus_snapshot both = {.activated = true, .running = true, .paused = true};
                 both.pause_seconds_left = 61;
                 both.seconds_remaining = 600;
                 return both;
               }(),
               "Paused: 2 min left"},
       }) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(qv::tray_status_line(r.facts), r.status);
  }
}

TEST(MenuItemName, EachCodeHasItsNameAndAnyOtherIsUnknown) {
  std::vector<std::string> names;
  for (int code = -1; code <= 13; ++code) names.push_back(qv::menu_item_name(code));
  EXPECT_THAT(names,
              ElementsAre("unknown", "go_to_dashboard", "open_assistant", "start_focus_session", "stop_focus_session",
                          "start_timer", "stop_timer", "pause", "unpause", "strict_focus", "help_center",
                          "open_troubleshooting", "refresh_assistant", "check_for_updates", "unknown"));
}

TEST_F(TrayMenu, StopIsRefusedOnlyForAStrictSessionBeforeItsLastSecondsAndOutsideTheFirstMinutesOfDowntime) {
  constexpr std::int64_t ms_per_s = 1000;
  struct row {
    const char* name;
    std::function<void()> set_up;
    bool refused;
  };
  const std::vector<row> rows = {
      {"nothing runs", [] {}, false},
      {"a session that is not strict", [&] { report(false, noon_s - 60, noon_s + 600); }, false},
      {"a strict session", [&] { report(false, noon_s - 60, noon_s + 600, true); }, true},
      {"a session strict by the setting",
       [&] {
         cfg.strict_focus.set(true);
         report(false, noon_s - 60, noon_s + 600);
       },
       true},
      {"a strict timer", [&] { report(true, noon_s - 60, noon_s + 600, true); }, false},
      {"a strict session, signed out",
       [&] {
         cfg.data_key.set("");
         report(false, noon_s - 60, noon_s + 600, true);
       },
       false},
      {"a strict session with 11 s left", [&] { report(false, noon_s - 60, noon_s + 11, true); }, true},
      {"a strict session with 10 s left", [&] { report(false, noon_s - 60, noon_s + 10, true); }, false},
      {"a strict session with 8 s left", [&] { report(false, noon_s - 60, noon_s + 8, true); }, false},
      {"downtime, 2 minutes after the schedule's stop",
       [&] {
         schedule_until(11 * 3600);
         shell.schedule_stop_ms = (noon_s - 120) * ms_per_s;
         report(false, noon_s - 60, noon_s + 600, true);
       },
       false},
      {"downtime, exactly 5 minutes after the stop",
       [&] {
         schedule_until(11 * 3600);
         shell.schedule_stop_ms = (noon_s - 300) * ms_per_s;
         report(false, noon_s - 60, noon_s + 600, true);
       },
       true},
      {"downtime, 6 minutes after the stop",
       [&] {
         schedule_until(11 * 3600);
         shell.schedule_stop_ms = (noon_s - 360) * ms_per_s;
         report(false, noon_s - 60, noon_s + 600, true);
       },
       true},
      {"downtime with the stop not yet known (started in downtime)",
       [&] {
         schedule_until(11 * 3600);
         shell.schedule_stop_ms = 0;
         report(false, noon_s - 60, noon_s + 600, true);
       },
       true},
      {"downtime overridden, 2 minutes after the stop",
       [&] {
         schedule_until(11 * 3600);
         cfg.logging_schedule_override_until.set(time_at(noon_s + 3600));
         shell.schedule_stop_ms = (noon_s - 120) * ms_per_s;
         report(false, noon_s - 60, noon_s + 600, true);
       },
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    focus().resetForTests();
    cfg.data_key.set("data-key-of-the-command-tests");
    cfg.strict_focus.set(false);
    cfg.logging_schedule_enabled.set(false);
    cfg.logging_schedule_override_until.set(0);
    shell.schedule_stop_ms = 0;
    r.set_up();
    EXPECT_EQ(shell.is_stop_refused(), r.refused);
  }
}

}  // namespace

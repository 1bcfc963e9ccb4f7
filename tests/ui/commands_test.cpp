#include "ui/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "network/client_events.h"
#include "support/sandbox.h"
#include "ui/detail/command_fixture.h"
#include "ui/tray_menu.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;
using testing::IsEmpty;
namespace command = qv::tray_command;

std::string strict_alert(const std::string& what) {
  return "Strict Focus is on. You can " + what + " when this Focus Session ends.";
}

class Commands : public qv_test::command_test {
 protected:
  // The schedule is open 08:00 to 18:00 every day.
  void office_hours() {
    cfg.logging_schedule_enabled.set(true);
    cfg.logging_scheduled_days.set(0x7f);
    cfg.logging_scheduled_start_hour.set(8 * 3600);
    cfg.logging_scheduled_stop_hour.set(18 * 3600);
  }
  std::string field_of_last(operation op, const std::string& name) {
    const auto sent = fake.requests(op);
    if (sent.empty()) return "<no request>";
    const auto* field = sent.back().field(name);
    return field ? field->value : "<no field>";
  }
};

TEST_F(Commands, StrictFocusLockRefusesEachLockedCommandWithItsAlertAndChangesNothing) {
  struct row {
    const char* what;
    std::function<void()> command;
  };
  const std::vector<row> rows = {
      {"pause Quorvel", [&] { shell.on_tray_command(command::pause_15_minutes); }},
      {"pause Quorvel", [&] { shell.on_tray_command(command::pause_1_hour); }},
      {"pause Quorvel", [&] { shell.on_tray_command(command::pause_until_tomorrow); }},
      {"stop it", [&] { shell.on_tray_command(command::stop_focus_session); }},
      {"quit Quorvel", [&] { shell.on_tray_command(command::quit); }},
      {"turn off Strict Focus", [&] { shell.on_tray_command(command::strict_focus); }},
      {"log out", [&] { shell.on_strict_focus_refused("log out"); }},
  };
  cfg.strict_focus.set(true);
  report(false, noon_s - 60, noon_s + 180, true);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    shell.sent_logging_state = "sent";
    const std::size_t log_mark = qv_test::log_lines().size();
    r.command();
    EXPECT_THAT(queued_alerts(), ElementsAre(strict_alert(r.what)));
    EXPECT_TRUE(qv_test::logged(
        LOG_USER_INTERFACE,
        std::string("[ui::on_strict_focus_refused] Refused while Strict Focus is locked: ") + r.what, log_mark));
    const FocusManager::session_facts session = focus().getSessionFacts();
    EXPECT_EQ(session.state_type, 2);
    EXPECT_EQ(session.end_time, time_at(noon_s + 180));
    EXPECT_EQ(cfg.paused_until.get(), 0);
    EXPECT_TRUE(cfg.strict_focus.get());
    EXPECT_EQ(cfg.strict_focus_upload.get(), -1);
    EXPECT_FALSE(pull_woken());
    EXPECT_EQ(shell.count("quit"), 0u);
    EXPECT_EQ(shell.count("play_sound"), 0u);
    EXPECT_FALSE(shell.user_ended_session);
    // The page's switch goes back when Strict Focus stays on; nothing else is sent.
    const std::vector<std::string> told = drain_events();
    if (r.what == std::string("turn off Strict Focus")) {
      EXPECT_THAT(told, ElementsAre("if (QVX.client.setStrictFocus) { QVX.client.setStrictFocus(true); }"));
    } else {
      EXPECT_THAT(told, IsEmpty());
    }
    if (r.what == std::string("pause Quorvel")) {
      EXPECT_EQ(shell.sent_logging_state, "");
    }
    std::lock_guard lock(shell.alert_mutex);
    shell.alerts.clear();
  }
}

TEST_F(Commands, PauseDuringATimerOrAFocusSessionIsRefusedWithItsAlert) {
  struct row {
    const char* name;
    bool timer;
    int command;
    std::string alert;
  };
  for (const row& r : {
           row{"15 minutes during a timer", true, command::pause_15_minutes,
               "You can pause Quorvel after you stop this timer."},
           row{"until tomorrow during a timer", true, command::pause_until_tomorrow,
               "You can pause Quorvel after you stop this timer."},
           row{"1 hour during a focus session", false, command::pause_1_hour,
               "You can pause Quorvel after you stop this Focus Session."},
       }) {
    SCOPED_TRACE(r.name);
    focus().resetForTests();
    report(r.timer, noon_s - 60, noon_s + 600);
    shell.sent_logging_state = "sent";
    EXPECT_TRUE(shell.on_tray_command(r.command));
    EXPECT_THAT(queued_alerts(), ElementsAre(r.alert));
    EXPECT_EQ(cfg.paused_until.get(), 0);
    EXPECT_EQ(shell.sent_logging_state, "");  // the page gets its state again
    EXPECT_EQ(shell.count("play_sound"), 0u);
    EXPECT_EQ(focus().getSessionFacts().state_type, 2);
    std::lock_guard lock(shell.alert_mutex);
    shell.alerts.clear();
  }
}

TEST_F(Commands, PauseWhenPausingIsNotAllowedIsRefusedAndLoggedAndChangesNothing) {
  cfg.pausing_allowed.set(false);
  cfg.paused_until.set(time_at(noon_s - 3600));
  cfg.save();
  shell.on_tray_command(command::pause_15_minutes);
  shell.on_tray_command(command::pause_until_tomorrow);
  shell.on_start_pause(60);  // as the page asks
  EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s - 3600));
  EXPECT_EQ(saved()->paused_until.get(), time_at(noon_s - 3600));
  EXPECT_THAT(queued_alerts(), IsEmpty());
  EXPECT_EQ(shell.count("play_sound"), 0u);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui:on_start_pause] Pausing is not allowed; not pausing"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui:on_start_pause_until_tomorrow] Pausing is not allowed; not pausing"));
}

TEST_F(Commands, PauseIsSavedWithItsSoundAndEndsAtItsTimeOrAtMidnight) {
  shell.user_ended_pause = true;  // from an earlier pause
  EXPECT_TRUE(shell.on_tray_command(command::pause_1_hour));
  EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s + 3600));
  EXPECT_EQ(saved()->paused_until.get(), time_at(noon_s + 3600));
  EXPECT_FALSE(shell.user_ended_pause);
  EXPECT_THAT(shell.first_arguments_of("play_sound"), ElementsAre("Pause.wav"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui:on_start_pause] Pausing Quorvel for 60 minutes"));

  EXPECT_TRUE(shell.on_tray_command(command::pause_until_tomorrow));
  EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s + 12 * 3600));
  EXPECT_EQ(saved()->paused_until.get(), time_at(noon_s + 12 * 3600));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui:on_start_pause_until_tomorrow] Pausing Quorvel until tomorrow"));

  // Sounds off: none chosen, none played.
  cfg.ui_sounds_on.set(false);
  shell.clear_calls();
  shell.on_start_pause(15);
  EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s + 900));
  EXPECT_EQ(shell.count("play_sound"), 0u);
}

TEST_F(Commands, UnpauseWhileNotPausedStillMovesThePauseASecondIntoThePast) {
  EXPECT_TRUE(shell.on_tray_command(command::unpause));
  EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s - 1));
  EXPECT_EQ(saved()->paused_until.get(), time_at(noon_s - 1));
  EXPECT_EQ(shell.count("play_sound"), 0u);
  EXPECT_FALSE(shell.user_ended_pause);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui:on_end_pause] Unpausing Quorvel."));
}

TEST_F(Commands, APauseTheUserEndsRaisesNoEndedAlertButThePageIsToldOnce) {
  shell.on_tray_command(command::pause_15_minutes);
  shell.event_handler();  // sees the pause
  at(noon_s + 60);
  shell.clear_calls();
  shell.on_tray_command(command::unpause);
  EXPECT_TRUE(shell.user_ended_pause);
  EXPECT_THAT(shell.first_arguments_of("play_sound"), ElementsAre("Unpause.wav"));
  EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s + 59));
  std::vector<std::string> scripts;
  std::size_t alerts_shown = 0;
  for (int tick = 0; tick < 8; ++tick) {
    shell.event_handler();
    alerts_shown += shell.count("ux_display_alert_message");
    for (const std::string& e : drain_events()) scripts.push_back(e);
  }
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "QVX.client.swapPause(false);"), 1);
  EXPECT_EQ(alerts_shown, 0u);
  EXPECT_THAT(queued_alerts(), IsEmpty());
  EXPECT_FALSE(shell.user_ended_pause);
}

TEST_F(Commands, ScheduleOverrideEndsAtTheNextStartOfTheScheduleAndAtMostADayAhead) {
  office_hours();
  // 22:00: the schedule starts again at 08:00 the next morning.
  at(noon_s + 10 * 3600);
  shell.on_start_logging_schedule_override();
  EXPECT_EQ(cfg.logging_schedule_override_until.get(), time_at(noon_s + 20 * 3600));
  EXPECT_EQ(saved()->logging_schedule_override_until.get(), time_at(noon_s + 20 * 3600));
  EXPECT_TRUE(
      qv_test::logged(LOG_ERRORS, "[ui:on_start_logging_schedule_override] Logging through scheduled downtime until " +
                                      time_to_simple_string(time_at(noon_s + 20 * 3600))));

  // Inside the schedule: ignored, and the page gets its unchanged state again.
  at(noon_s);
  cfg.logging_schedule_override_until.set(0);
  shell.sent_logging_state = "sent";
  shell.on_start_logging_schedule_override();
  EXPECT_EQ(cfg.logging_schedule_override_until.get(), 0);
  EXPECT_EQ(shell.sent_logging_state, "");
  EXPECT_TRUE(
      qv_test::logged(LOG_ERRORS, "[ui:on_start_logging_schedule_override] Not in scheduled downtime, ignoring."));

  // A schedule on no day never starts again: a day from now.
  cfg.logging_scheduled_days.set(0);
  shell.on_start_logging_schedule_override();
  EXPECT_EQ(cfg.logging_schedule_override_until.get(), time_at(noon_s + 24 * 3600));
}

TEST_F(Commands, StrictFocusToggleSavesAndWakesThePullerOnlyOnAChangeAndAlwaysTellsThePage) {
  struct row {
    const char* name;
    bool before;
    std::function<void()> toggle;
    bool after;
    int upload;
    bool woken;
  };
  const std::vector<row> rows = {
      {"on from the tray", false, [&] { shell.on_tray_command(command::strict_focus); }, true, 1, true},
      {"off from the tray", true, [&] { shell.on_tray_command(command::strict_focus); }, false, 0, true},
      {"on while on", true, [&] { shell.on_strict_focus_toggle(true); }, true, -1, false},
      {"off while off", false, [&] { shell.on_strict_focus_toggle(false); }, false, -1, false},
      {"on during a strict session: never refused", false,
       [&] {
         report(false, noon_s - 60, noon_s + 600, true);
         shell.on_strict_focus_toggle(true);
       },
       true, 1, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    focus().resetForTests();
    cfg.strict_focus.set(r.before);
    cfg.strict_focus_upload.set(-1);
    cfg.save();
    {
      std::lock_guard lock(daemon->pull_worker.mutex);
      daemon->pull_worker.wake = false;
    }
    r.toggle();
    EXPECT_EQ(cfg.strict_focus.get(), r.after);
    EXPECT_EQ(cfg.strict_focus_upload.get(), r.upload);
    const auto file = saved();
    EXPECT_EQ(file->strict_focus.get(), r.after);
    EXPECT_EQ(file->strict_focus_upload.get(), r.upload);
    EXPECT_EQ(pull_woken(), r.woken);
    EXPECT_THAT(drain_events(), ElementsAre(std::string("if (QVX.client.setStrictFocus) { QVX.client.setStrictFocus(") +
                                            (r.after ? "true" : "false") + "); }"));
    EXPECT_THAT(queued_alerts(), IsEmpty());
  }
}

TEST_F(Commands, FocusEndNotifySettingIsSentAsItStands) {
  for (const bool notify : {true, false}) {
    cfg.focus_end_notify.set(notify);
    qv::ui::send_focus_end_notify_setting();
  }
  EXPECT_THAT(drain_events(),
              ElementsAre("QVX.client.setFocusEndNotify(true);", "QVX.client.setFocusEndNotify(false);"));
}

TEST_F(Commands, TrayStartsASessionOrATimerLocallyAtOnceAndHandsTheServicesStateToThePage) {
  fake.queue(operation::get_blocked_list,
             reply::json(200, R"({"blocking_enabled":true,"block_apps":true,"block_list":["slack"],)"
                              R"("extended_domain_list":[],"user_global_state":{"state_type":2,)"
                              R"("start_time_epoch":1772452800,"expiration":1772454600}})"));
  EXPECT_TRUE(shell.on_tray_command(command::focus_30_minutes));
  FocusManager::session_facts session = focus().getSessionFacts();
  EXPECT_EQ(session.state_type, 2);
  EXPECT_FALSE(session.is_timer);  // the text "false"
  EXPECT_EQ(session.end_time, time_at(noon_s + 1800));
  focus().waitForTasks();
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "duration"), "30");
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "duration_unit"), "minutes");
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "focus_session_block_apps_sites"), "1");
  const std::vector<std::string> scripts = drain_events();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_THAT(scripts[0], testing::StartsWith("QVX.client.setGlobalState( {"));
  EXPECT_THAT(scripts[0], testing::HasSubstr(R"("expiration":1772454600)"));
  EXPECT_THAT(scripts[0], testing::EndsWith("} )"));

  EXPECT_TRUE(shell.on_tray_command(command::start_timer));
  session = focus().getSessionFacts();
  EXPECT_TRUE(session.is_timer);
  EXPECT_EQ(session.end_time, time_at(noon_s + 86'400));
  focus().waitForTasks();
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "duration"), "1440");
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "is_timer"), "1");
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "focus_session_block_apps_sites"), "0");
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "focus_session_block_comms"), "0");
  EXPECT_THAT(drain_events(), IsEmpty());  // the standing reply carries no state

  // Custom: the page's own window chooses.
  EXPECT_TRUE(shell.on_tray_command(command::focus_custom));
  shell.event_handler();
  EXPECT_EQ(shell.count("show_assistant_window"), 1u);
  EXPECT_THAT(drain_events(), ElementsAre("QVX.client.openFocusSessionWindow();"));
}

TEST_F(Commands, StopFromTheTrayEndsTheSessionAndInItsLastSecondsKeepsTheFinishedNotice) {
  cfg.focus_end_notify.set(true);
  // Two minutes before its end: the user ended it, no finished notice.
  report(false, noon_s - 600, noon_s + 120);
  shell.event_handler();
  drain_events();
  shell.clear_calls();
  EXPECT_TRUE(shell.on_tray_command(command::stop_focus_session));
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  EXPECT_TRUE(shell.user_ended_session);
  EXPECT_THAT(shell.first_arguments_of("play_sound"), ElementsAre("End_Of_Session_Report.wav"));
  EXPECT_THAT(drain_events(), ElementsAre("QVX.client.swapFocus(false);"));
  shell.event_handler();
  EXPECT_EQ(shell.count("show_assistant_window"), 0u);
  EXPECT_FALSE(shell.user_ended_session);

  // A strict session 5 seconds before its end may be stopped; it ends by
  // itself now, so its finished notice stays.
  report(false, noon_s - 600, noon_s + 5, true);
  shell.event_handler();
  drain_events();
  shell.clear_calls();
  EXPECT_TRUE(shell.on_tray_command(command::stop_focus_session));
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  EXPECT_FALSE(shell.user_ended_session);
  EXPECT_EQ(shell.count("play_sound"), 0u);
  EXPECT_THAT(queued_alerts(), IsEmpty());
  EXPECT_THAT(drain_events(), ElementsAre("QVX.client.swapFocus(false);"));
  shell.event_handler();
  EXPECT_EQ(shell.count("show_assistant_window"), 1u);
  EXPECT_THAT(drain_events(), ElementsAre("QVX.client.focusSessionCompleted();"));

  // A timer stops alike, at any time.
  report(true, noon_s - 600, noon_s + 86'000, true);
  EXPECT_TRUE(shell.on_tray_command(command::stop_timer));
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
}

TEST_F(Commands, QuitQuitsUnlessLockedEvenInTheSessionsLastSeconds) {
  report(false, noon_s - 600, noon_s + 5, true);
  EXPECT_TRUE(shell.on_tray_command(command::quit));
  EXPECT_EQ(shell.count("quit"), 0u);
  EXPECT_THAT(queued_alerts(), ElementsAre(strict_alert("quit Quorvel")));
  focus().stopSession();
  EXPECT_TRUE(shell.on_tray_command(command::quit));
  EXPECT_EQ(shell.count("quit"), 1u);
}

TEST_F(Commands, OtherCommandIdsAreLeftToTheShell) {
  for (const int id :
       {command::go_to_dashboard, command::help_center, command::check_for_updates, command::refresh_assistant,
        command::open_troubleshooting, command::log_out, command::log_in, command::open_assistant, 0, 40001, 40039}) {
    EXPECT_FALSE(shell.on_tray_command(id)) << id;
  }
  EXPECT_EQ(client_events::pending_count(), 0u);
  EXPECT_THAT(shell.calls(), IsEmpty());
  EXPECT_THAT(drain_events(), IsEmpty());
}

TEST_F(Commands, MenuChoicesReachTheServiceAsClientEventsWithTheirNames) {
  for (const int id :
       {command::pause_15_minutes, command::unpause, command::pause_1_hour, command::unpause,
        command::pause_until_tomorrow, command::unpause, command::focus_15_minutes, command::focus_30_minutes,
        command::focus_1_hour, command::focus_2_hours, command::focus_custom, command::stop_focus_session,
        command::start_timer, command::stop_timer, command::strict_focus, command::strict_focus, command::quit}) {
    EXPECT_TRUE(shell.on_tray_command(id)) << id;
  }
  qv::record_menu_selected(qv::menu_item::go_to_dashboard, qv::menu_option::none);
  qv::record_menu_selected(qv::menu_item::help_center, 9);
  qv::record_menu_selected(42, qv::menu_option::none);
  shell.on_primary_click_changed(true);
  shell.on_primary_click_changed(true);  // unchanged: nothing
  shell.on_primary_click_changed(false);
  EXPECT_FALSE(saved()->primary_click_opens_menu.get());
  focus().waitForTasks();
  client_events::send_pending();

  std::vector<std::string> sent;
  for (const auto& request : fake.requests(operation::upload_client_event)) {
    const auto event = nlohmann::json::parse(request.body).at("user_client_event");
    sent.push_back(event.at("event_description").get<std::string>() + " " + event.at("details").dump());
  }
  EXPECT_THAT(
      sent,
      ElementsAre(R"(menu_selected {"item":"pause","option":"15_min"})", R"(menu_selected {"item":"unpause"})",
                  R"(menu_selected {"item":"pause","option":"60_min"})", R"(menu_selected {"item":"unpause"})",
                  R"(menu_selected {"item":"pause","option":"until_tomorrow"})", R"(menu_selected {"item":"unpause"})",
                  R"(menu_selected {"item":"start_focus_session","option":"15_min"})",
                  R"(menu_selected {"item":"start_focus_session","option":"30_min"})",
                  R"(menu_selected {"item":"start_focus_session","option":"60_min"})",
                  R"(menu_selected {"item":"start_focus_session","option":"120_min"})",
                  R"(menu_selected {"item":"start_focus_session","option":"custom"})",
                  R"(menu_selected {"item":"stop_focus_session"})", R"(menu_selected {"item":"start_timer"})",
                  R"(menu_selected {"item":"stop_timer"})", R"(menu_selected {"item":"strict_focus","option":"on"})",
                  R"(menu_selected {"item":"strict_focus","option":"off"})",
                  R"(menu_selected {"item":"go_to_dashboard"})", R"(menu_selected {"item":"help_center","option":""})",
                  R"(menu_selected {"item":"unknown"})", R"(menu_primary_click_changed {"primary_click_opens":"menu"})",
                  R"(menu_primary_click_changed {"primary_click_opens":"assistant"})"));
}

}  // namespace

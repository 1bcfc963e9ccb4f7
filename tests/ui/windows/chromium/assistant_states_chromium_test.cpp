// The built-in assistant page state by state, in headless Chromium through
// the client's own host: what the page shows, enables and hides follows the
// client (the tray menu's rules, the administrator's settings, the window's
// state), and a real click on what it offers does what the client would.
// Each state can be saved as a picture (chromium_assistant.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/service_urls.h"
#include "core/time_point.h"
#include "network/unread_notifications.h"
#include "tracking/focus_manager.h"
#include "tracking/puller.h"
#include "ui/commands.h"
#include "ui/windows/chromium/chromium_assistant.h"

namespace {

namespace driver = platform::driver;
using nlohmann::json;
using qv_fake::operation;
using qv_fake::reply;
using strings = std::vector<std::string>;

// Signed in, logging, nothing running: what the tray offers, on the page.
const strings signed_in_controls = {"open-feed", "toggle-settings", "close",       "pause-duration",
                                    "pause",     "focus-duration",  "focus-start", "check-version",
                                    "help",      "dashboard",       "sign-out",    "quit"};

class AssistantStates : public qv_test::chromium_assistant_test {
 protected:
  AssistantStates() {
    cfg.pausing_allowed.set(true);
    cfg.quitting_allowed.set(true);
    cfg.focused_time_allowed.set(true);
    cfg.goto_dashboard_allowed.set(true);
    cfg.assistant_always_on_top.set(false);
    cfg.web_notifications_unread.set(false);
    qv::keep_unread_web_notifications({});
  }

  // A 25-minute focus session from the tray, running on the client, once
  // the page's first pull of the service's state (no session) is done.
  void start_session() {
    settle();
    FocusManager::instance().startSession(25 * 60, qv::tray_focus_session_options(), {});
    FocusManager::instance().waitForTasks();
  }
  // The settings panel shown, and the window grown to hold it.
  void open_settings() {
    ASSERT_TRUE(click("toggle-settings"));
    ASSERT_TRUE(page_shows("document.getElementById('settings').offsetParent !== null", "true"));
    ASSERT_TRUE(until([&] { return !shell->resize_pending; }));
  }
  bool session_running() { return FocusManager::instance().getSessionFacts().state_type == 2; }
  std::size_t stops_received() {
    std::size_t count = 0;
    for (const auto& r : fake.requests(operation::get_blocked_list))
      if (r.field("end_focus")) ++count;
    return count;
  }
};

TEST_F(AssistantStates, SignedInThePageOffersWhatTheTrayOffersAndItsDashboardIsTheClientsAddress) {
  open();
  show();
  EXPECT_TRUE(page_offers(signed_in_controls));
  EXPECT_EQ(text_of("focus-state"), "No session running");
  EXPECT_TRUE(page_shows("document.getElementById('state-line').textContent", "\"Logging\""));
  shoot("signed_in");

  ASSERT_TRUE(click("dashboard"));
  ASSERT_TRUE(until([&] { return !opened().empty(); }));
  EXPECT_EQ(util::wide_to_utf8(opened().back()), dashboard_url()) << "the address the tray opens";
  EXPECT_THAT(dashboard_url(), testing::HasSubstr(cfg.url.get()));
}

TEST_F(AssistantStates, PausedThePageOffersToResumeAndFollowsTheResume) {
  cfg.paused_until.set(qv::now() + qv::minutes(30));
  open();
  show();
  // As the tray: no pause while paused, and no session may start.
  EXPECT_TRUE(page_offers({"open-feed", "toggle-settings", "close", "unpause", "focus-duration:off", "focus-start:off",
                           "check-version", "help", "dashboard", "sign-out", "quit"}));
  EXPECT_TRUE(until([&] { return text_of("paused-until").starts_with("Paused until "); }));
  shoot("paused");

  ASSERT_TRUE(click("unpause"));
  ASSERT_TRUE(until([&] { return !(qv::now() < cfg.paused_until.get()); })) << "the client unpaused";
  EXPECT_TRUE(page_offers(signed_in_controls)) << "the page follows the client";
}

TEST_F(AssistantStates, OutsideTheScheduleThePageOffersToLogThroughItAndFollowsTheOverride) {
  cfg.logging_schedule_enabled.set(true);
  cfg.logging_scheduled_days.set(0);  // no day is scheduled: now is outside
  open();
  show();
  ASSERT_TRUE(page_shows("document.getElementById('state-line').textContent", "\"Outside the logging schedule\""));
  EXPECT_TRUE(page_offers({"open-feed", "toggle-settings", "close", "pause-duration", "pause", "override",
                           "focus-duration", "focus-start", "check-version", "help", "dashboard", "sign-out", "quit"}));
  shoot("outside_schedule");

  ASSERT_TRUE(click("override"));
  ASSERT_TRUE(until([&] { return qv::now() < cfg.logging_schedule_override_until.get(); }));
  EXPECT_TRUE(until([&] { return run("document.getElementById('end-override').offsetParent !== null") == "true"; }));
  EXPECT_EQ(run("document.getElementById('override').offsetParent === null"), "true");
}

TEST_F(AssistantStates, ASessionRunningShowsItsTimeAndStopAndNoStartOrPause) {
  open();
  start_session();
  show();
  EXPECT_TRUE(page_offers({"open-feed", "toggle-settings", "close", "pause-duration:off", "pause:off", "focus-stop",
                           "check-version", "help", "dashboard", "sign-out", "quit"}));
  EXPECT_TRUE(until([&] { return text_of("timer").starts_with("00:2"); })) << text_of("timer");
  EXPECT_EQ(text_of("focus-state"), "Focus session running");
  shoot("session_running");
}

TEST_F(AssistantStates, ASessionStoppedFromThePageEndsOnTheClientAndThePageOffersStartAgain) {
  open();
  start_session();
  show();
  ASSERT_TRUE(page_offers({"open-feed", "toggle-settings", "close", "pause-duration:off", "pause:off", "focus-stop",
                           "check-version", "help", "dashboard", "sign-out", "quit"}));

  ASSERT_TRUE(click("focus-stop"));
  ASSERT_TRUE(until([&] { return !session_running(); })) << "the client stopped the session";
  FocusManager::instance().waitForTasks();
  EXPECT_EQ(stops_received(), 1u) << "the service was told";
  EXPECT_TRUE(page_offers(signed_in_controls)) << "Start again, no Stop, no timer";
  EXPECT_EQ(text_of("focus-state"), "No session running");
  shoot("session_stopped");
}

TEST_F(AssistantStates, DuringStrictFocusStopQuitAndSignOutAreRefusedAsTheTrayRefusesThem) {
  cfg.strict_focus.set(true);
  open();
  start_session();
  show();
  EXPECT_TRUE(page_offers({"open-feed", "toggle-settings", "close", "pause-duration:off", "pause:off", "focus-stop:off",
                           "check-version", "help", "dashboard", "sign-out:off", "quit:off"}));
  open_settings();
  EXPECT_TRUE(
      page_shows("[document.getElementById('strict-focus').checked, "
                 "document.getElementById('strict-focus').disabled]",
                 "[true,true]"))
      << "Strict Focus cannot be turned off";
  shoot("strict_focus");

  ASSERT_TRUE(click("focus-stop"));
  ASSERT_TRUE(click("quit"));
  run("true");  // whatever the clicks posted has arrived
  EXPECT_TRUE(session_running());
  EXPECT_EQ(stops_received(), 0u);
  EXPECT_FALSE(driver::quit_posted().has_value());
}

TEST_F(AssistantStates, SignedOutThePageOffersSigningInHelpAndQuitOnly) {
  cfg.data_key.set("");
  cfg.account_key.set("");
  cfg.activated_this_run.set(false);
  open();
  EXPECT_TRUE(page_offers({"close", "help", "sign-in", "quit"}));
  EXPECT_EQ(run("document.getElementById('focus').offsetParent === null && "
                "document.getElementById('logging').offsetParent === null"),
            "true");
  shoot("signed_out");

  ASSERT_TRUE(click("sign-in"));
  ASSERT_TRUE(until([&] { return !opened().empty(); }));
  EXPECT_EQ(util::wide_to_utf8(opened().back()), activation_page_url());
  EXPECT_FALSE(session_running()) << "no local session for nobody";
}

// Each of the administrator's settings off hides its control, and only it.
struct forbidden {
  const char* name;
  qv::setting<bool> config::*setting;
  strings hidden;
};

class AssistantWithAnAdministratorSettingOff : public AssistantStates, public testing::WithParamInterface<forbidden> {};

TEST_P(AssistantWithAnAdministratorSettingOff, HidesOnlyItsControl) {
  (cfg.*(GetParam().setting)).set(false);
  open();
  show();
  strings expected;
  for (const auto& id : signed_in_controls)
    if (std::find(GetParam().hidden.begin(), GetParam().hidden.end(), id) == GetParam().hidden.end())
      expected.push_back(id);
  EXPECT_TRUE(page_offers(expected)) << run(controls_script());
  shoot(std::string("admin_no_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AssistantWithAnAdministratorSettingOff,
    testing::Values(forbidden{"pausing", &config::pausing_allowed, {"pause-duration", "pause"}},
                    forbidden{"quitting", &config::quitting_allowed, {"quit"}},
                    forbidden{"focused_time", &config::focused_time_allowed, {"focus-duration", "focus-start"}},
                    forbidden{"dashboard", &config::goto_dashboard_allowed, {"dashboard"}}),
    [](const testing::TestParamInfo<forbidden>& info) { return std::string(info.param.name); });

TEST_F(AssistantStates, UnreadNotificationsAreListedWithTheirTimesAndLinksThenMarkedRead) {
  fake.queue(operation::get_messages, reply::json(200, R"({"global_state":[],"messages":[7]})"));
  fake.queue(operation::get_unread_web_notifications, reply::json(200, R"([
      {"id":5,"expires_at":"2030-01-01T09:00:00Z","content":{"subject":"Team standup","body":"In the big room",
       "icon":"meeting","data":{"meeting_url":"https://meet.example.test/standup"}}},
      {"id":6,"content":{"subject":"Your weekly report is ready","body":"Have a look"}},
      {"id":7,"expires_at":"2030-01-01T10:00:00Z","content":{"subject":"Plain call","body":"",
       "icon":"meeting","data":{"meeting_url":"http://meet.example.test/plain"}}}])"));
  open();
  show();
  // The pulling thread's pass: the feed changed, its notifications pulled.
  qv::puller(cfg).pull_messages();
  ASSERT_TRUE(cfg.web_notifications_unread.get());
  ASSERT_TRUE(until([&] { return run("document.getElementById('unread-mark').hidden") == "false"; }));

  ASSERT_TRUE(click("open-feed"));
  ASSERT_TRUE(
      page_shows("Array.from(document.querySelectorAll('#feed-list strong'))"
                 ".map(function(e){return e.textContent;})",
                 R"(["Team standup","Your weekly report is ready","Plain call"])"));
  EXPECT_EQ(run("document.querySelectorAll('#feed-list .when').length"), "2") << "the meetings' times";
  EXPECT_EQ(run("document.querySelectorAll('#feed-list button').length"), "1") << "only the https link";
  EXPECT_TRUE(until([&] { return !cfg.web_notifications_unread.get(); })) << "then marked read";
  shoot("notifications");

  const json link =
      json::parse(run("(function(){var r=document.querySelector('#feed-list button')"
                      ".getBoundingClientRect();return [r.left + r.width / 2, r.top + r.height / 2];})()"));
  ASSERT_TRUE(driver::click_web_view(link[0].get<double>(), link[1].get<double>()));
  ASSERT_TRUE(until([&] { return !opened().empty(); }));
  EXPECT_EQ(util::wide_to_utf8(opened().back()), "https://meet.example.test/standup") << "opened by the client";
  EXPECT_TRUE(until([&] { return run("document.getElementById('unread-mark').hidden") == "true"; }));
}

TEST_F(AssistantStates, DarkModeAndOnTopAreTheWindowsStateAfterAReload) {
  open();
  show();
  ASSERT_TRUE(page_offers(signed_in_controls));
  open_settings();
  ASSERT_TRUE(click("dark-mode"));
  ASSERT_TRUE(until([&] { return shell->dark_mode; })) << run(
      "(function(){var e=document.getElementById('dark-mode'),r=e.getBoundingClientRect();"
      "var at=document.elementFromPoint(r.left+r.width/2,r.top+r.height/2);"
      "return [e.checked, r.top, innerHeight, at&&at.id, document.activeElement&&document.activeElement.id];})()");
  ASSERT_TRUE(click("always-on-top"));
  ASSERT_TRUE(until([&] { return cfg.assistant_always_on_top.get(); }));
  EXPECT_TRUE(driver::program_window_of(window())->ex_style & WS_EX_TOPMOST);

  ASSERT_EQ(run("window.before_reload = true"), "true");
  shell->reload_assistant_window();
  ASSERT_TRUE(until([&] { return run("window.before_reload === undefined && !!window.QVX") == "true"; }));
  ASSERT_TRUE(page_offers(signed_in_controls));
  EXPECT_EQ(run("document.body.classList.contains('dark')"), "true");
  open_settings();
  EXPECT_TRUE(
      page_shows("[document.getElementById('dark-mode').checked, "
                 "document.getElementById('always-on-top').checked]",
                 "[true,true]"));
  EXPECT_TRUE(shell->dark_mode) << "the window kept its state";
  shoot("dark");
}

}  // namespace

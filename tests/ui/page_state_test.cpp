#include "ui/page_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "support/sandbox.h"
#include "ui/detail/command_fixture.h"

namespace {

using nlohmann::json;
using QVCore::Network::API::web_notification;

class PageState : public qv_test::sandboxed_test {
 protected:
  PageState() : cfg(config::instance()) {
    cfg.pausing_allowed.set(true);
    cfg.quitting_allowed.set(true);
    cfg.focused_time_allowed.set(true);
    cfg.goto_dashboard_allowed.set(true);
    cfg.assistant_always_on_top.set(false);
    cfg.web_notifications_unread.set(false);
  }
  config& cfg;
};

qv::focus_snapshot signed_in() {
  qv::focus_snapshot facts;
  facts.activated = true;
  facts.pausing_allowed = true;
  return facts;
}

// The members a state sets, each case against the page's controls.
struct state_case {
  const char* name;
  qv::focus_snapshot facts;
  json expected;  // members that must have these values
};

std::vector<state_case> state_cases() {
  qv::focus_snapshot signed_out;
  qv::focus_snapshot paused = signed_in();
  paused.paused = true;
  qv::focus_snapshot session = signed_in();
  session.running = true;
  qv::focus_snapshot strict = session;
  strict.strict_focus = true;
  qv::focus_snapshot timer = session;
  timer.is_timer = true;
  timer.strict_focus = true;  // a timer is never locked
  return {
      {"signed out",
       signed_out,
       {{"signed_in", false},
        {"sign_in", true},
        {"sign_out", false},
        {"dashboard", false},
        {"focus_start", false},
        {"focus_stop", false},
        {"pause", false},
        {"unpause", false},
        {"strict_focus", false},
        {"quit", true},
        {"quit_enabled", true}}},
      {"signed in",
       signed_in(),
       {{"signed_in", true},
        {"sign_in", false},
        {"sign_out", true},
        {"sign_out_enabled", true},
        {"dashboard", true},
        {"focus_start", true},
        {"focus_start_enabled", true},
        {"focus_stop", false},
        {"pause", true},
        {"pause_enabled", true},
        {"quit", true},
        {"quit_enabled", true}}},
      {"paused", paused, {{"pause", false}, {"unpause", true}, {"focus_start", true}, {"focus_start_enabled", false}}},
      {"session",
       session,
       {{"focus_start", false},
        {"focus_stop", true},
        {"focus_stop_enabled", true},
        {"is_timer", false},
        {"pause", true},
        {"pause_enabled", false}}},
      {"strict session",
       strict,
       {{"focus_stop", true},
        {"focus_stop_enabled", false},
        {"quit", true},
        {"quit_enabled", false},
        {"sign_out_enabled", false},
        {"strict_focus_on", true},
        {"strict_focus_enabled", false}}},
      {"timer",
       timer,
       {{"focus_start", true},
        {"focus_start_enabled", false},
        {"focus_stop", true},
        {"focus_stop_enabled", true},
        {"is_timer", true},
        {"quit_enabled", true}}},
  };
}

TEST_F(PageState, OffersWhatTheTrayOffersInEachState) {
  for (const auto& c : state_cases()) {
    const json state = qv::page_state(cfg, c.facts, {});
    for (const auto& [member, value] : c.expected.items())
      EXPECT_EQ(state.at(member), value) << c.name << ": " << member;
  }
}

TEST_F(PageState, EachAdministratorSettingOffTakesItsControlAway) {
  const struct {
    qv::setting<bool> config::*setting;
    const char* member;
  } cases[] = {{&config::quitting_allowed, "quit"},
               {&config::focused_time_allowed, "focus_start"},
               {&config::goto_dashboard_allowed, "dashboard"}};
  const json all = qv::page_state(cfg, signed_in(), {});
  for (const auto& c : cases) {
    (cfg.*c.setting).set(false);
    json expected = all;
    expected[c.member] = false;
    EXPECT_EQ(qv::page_state(cfg, signed_in(), {}), expected) << c.member;
    (cfg.*c.setting).set(true);
  }
  // Pausing is the tray's own fact.
  qv::focus_snapshot no_pausing = signed_in();
  no_pausing.pausing_allowed = false;
  EXPECT_EQ(qv::page_state(cfg, no_pausing, {}).at("pause"), false);
}

TEST_F(PageState, UnreadNotificationsGoToThePageWhileTheFeedIsUnreadWithOnlyHttpsLinks) {
  std::vector<web_notification> unread = {
      {"Standup", "In the big room", 5,
       std::pair<std::string, std::string>{"2030-01-01T09:00:00Z", "https://m.test/1"}},
      {"Report", "Ready", 6, std::nullopt},
      {"Call", "", 7, std::pair<std::string, std::string>{"2030-01-01T10:00:00Z", "http://m.test/2"}},
      {"Odd", "", 8, std::pair<std::string, std::string>{"soon", "javascript:alert(1)"}},
  };
  EXPECT_EQ(qv::page_state(cfg, signed_in(), unread).at("notifications"), json::array()) << "the feed is read";
  cfg.web_notifications_unread.set(true);
  EXPECT_EQ(qv::page_state(cfg, qv::focus_snapshot{}, unread).at("notifications"), json::array()) << "signed out";
  EXPECT_EQ(qv::page_state(cfg, signed_in(), unread).at("notifications"), json::parse(R"([
      {"id":5,"title":"Standup","body":"In the big room","time":"2030-01-01T09:00:00Z","url":"https://m.test/1"},
      {"id":6,"title":"Report","body":"Ready","time":"","url":""},
      {"id":7,"title":"Call","body":"","time":"2030-01-01T10:00:00Z","url":""},
      {"id":8,"title":"Odd","body":"","time":"soon","url":""}])"));

  unread.assign(qv::most_page_notifications + 5, web_notification{"Many", "", 1, std::nullopt});
  EXPECT_EQ(qv::page_state(cfg, signed_in(), unread).at("notifications").size(), qv::most_page_notifications);
}

}  // namespace

namespace {

class PageStateStep : public qv_test::command_test {
 protected:
  // The page-state scripts the shell ran since the last look, and what was
  // queued meanwhile (which must hold none of them).
  std::vector<std::string> states_run() {
    std::vector<std::string> found;
    for (const auto& script : shell.first_arguments_of("send_javascript_to_assistant_webview"))
      if (script.starts_with("if (QVX.client.setPageState)")) found.push_back(script);
    shell.clear_calls();
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      EXPECT_FALSE(e.javascript && e.javascript->find("setPageState") != std::string::npos) << "queued";
    return found;
  }
};

TEST_F(PageStateStep, TheStateRunsAtOnceOncePerChangeWhileThePageIsReady) {
  shell.send_page_state_if_needed();
  EXPECT_THAT(states_run(), testing::IsEmpty()) << "not before the page is ready";
  shell.assistant_ready = true;
  shell.send_page_state_if_needed();
  shell.send_page_state_if_needed();
  ASSERT_EQ(states_run().size(), 1u);
  cfg.paused_until.set(qv::now() + qv::minutes(5));
  shell.send_page_state_if_needed();
  const std::vector<std::string> paused = states_run();
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_THAT(paused[0], testing::HasSubstr(R"("unpause":true)"));
  // A command of the page clears what was sent: the same state again.
  shell.sent_page_state.clear();
  shell.send_page_state_if_needed();
  EXPECT_THAT(states_run(), testing::ElementsAre(paused[0]));
}

}  // namespace

// The whole shell at work, as a user drives it: its loop on the client's
// main thread, the running daemon, the fake service. Pausing from the tray
// stops the scanner's lines and the icon shows it; a focus session from the
// tray reaches the service and the taskbar button; the service's alert
// becomes a balloon with its sound; a blocked application opens the blocked
// page once, and no address that is not a web page is ever run; quitting
// ends the loop with its code unless Strict Focus refuses it; the icon
// survives a taskbar restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/service_urls.h"
#include "core/time_point.h"
#include "core/utf.h"
#include "network/client_events.h"
#include "support/gzip.h"
#include "support/sandbox.h"
#include "tracking/current_foreground.h"
#include "tracking/puller.h"
#include "ui/tray_menu.h"
#include "ui/windows/detail/menu_text.h"
#include "ui/windows/detail/running_shell.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using qv_test::eventually;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

class ShellEndToEnd : public qv_test::running_shell_test {
 protected:
  // Each uploaded line of the user's windows as "title start end".
  std::vector<std::string> uploaded_lines() const {
    std::vector<std::string> lines;
    for (const auto& r : fake.requests(operation::upload_activity_log)) {
      const auto* file = r.field("file");
      if (!file) continue;
      const std::string text = qv_test::gunzip(file->value);
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        std::vector<std::string> f;
        for (std::size_t from = 0;;) {
          const std::size_t comma = line.find(',', from);
          f.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        // The shell's own window, in front while its menu is open.
        if (f.size() != 12 || f[3] != "Quorvel")
          lines.push_back(f.size() == 12 ? f[3] + " " + f[5] + " " + f[6] : "malformed: " + line);
        at = end == std::string::npos ? text.size() : end + 2;
      }
    }
    return lines;
  }
  bool has_line(const std::string& line) const {
    const std::vector<std::string> lines = uploaded_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  struct line_times {
    std::string text;
    std::string start;  // "%Y-%m-%d %H:%M:%S": in order as texts
    std::string end;
  };
  std::vector<line_times> uploaded_times() const {
    std::vector<line_times> out;
    for (const std::string& line : uploaded_lines()) {
      // "title <date> <time> <date> <time>"
      const std::size_t end_at = line.size() - 19;
      const std::size_t start_at = end_at - 20;
      out.push_back({line, line.substr(start_at, 19), line.substr(end_at)});
    }
    return out;
  }
  std::string clock() const { return time_to_api_string(desk.now()); }
  std::vector<std::string> client_event_bodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : fake.requests(operation::upload_client_event)) bodies.push_back(r.body);
    return bodies;
  }
  static std::string field_of(const qv_fake::recorded_request& r, const std::string& name) {
    const auto* field = r.field(name);
    return field ? field->value : std::string();
  }
};

TEST_F(ShellEndToEnd, APauseFromTheTrayStopsTheLinesAndTheIconShowsItUntilUnpaused) {
  start_shell();
  start_daemon();
  desk.show(1001, "notepad.exe", "Before the pause");
  ASSERT_TRUE(eventually([] { return qv::current_foreground::title() == "Before the pause"; }));
  const std::string started = clock();
  desk.wait(20);
  const std::string paused_at = clock();

  pick_from_tray_menu({"Pause", "For 15 minutes"});
  ASSERT_TRUE(eventually([&] { return cfg.paused_until.get() > qv::now(); }));
  const auto menus = platform::driver::shown_menus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_THAT(qv_test::menu_text(menus[0].items),
              ElementsAre("No session running (greyed)", "-", "Go to Dashboard", "Open Assistant", "-",
                          "Start Focus Session [For 15 minutes, For 30 minutes, For 1 hour, For 2 hours, Custom...]",
                          "Start Timer", "Pause [For 15 minutes, For 1 hour, Until tomorrow]", "Enable Strict Focus",
                          "-", "Help [Help Center, Open Troubleshooting, Refresh Assistant, -, Check for Updates...]",
                          "Log Out", "Quit"));
  // The entry ends where the pause began, and is sent.
  const std::string before = "Before the pause " + started + " " + paused_at;
  ASSERT_TRUE(eventually([&] { return has_line(before); }));
  EXPECT_TRUE(until([&] { return icon() && icon()->icon == 109; })) << "the paused icon";

  // A minute of work in another window: nothing of it is recorded.
  desk.show(1002, "EXCEL.EXE", "During the pause");
  desk.wait(60);
  pick_from_tray_menu({"Unpause"});
  ASSERT_TRUE(eventually([&] { return !(qv::now() < cfg.paused_until.get()); }));
  const std::string unpaused_at = clock();
  ASSERT_TRUE(eventually([] { return qv::current_foreground::title() == "During the pause"; }));
  EXPECT_TRUE(until([&] { return icon() && icon()->icon == 108; })) << "the ordinary icon";
  desk.wait(5);
  desk.show(1003, "calc.exe", "After the pause");
  ASSERT_TRUE(eventually([] { return qv::current_foreground::title() == "After the pause"; }));
  ASSERT_TRUE(eventually([&] {
    for (const std::string& line : uploaded_lines())
      if (line.starts_with("During the pause ")) return true;
    return false;
  }));
  // Lines end by the pause or start from the unpause on (the menu's own
  // moment in front may split the entry where the pause began).
  for (const line_times& line : uploaded_times()) {
    EXPECT_TRUE(line.end <= paused_at || line.start >= unpaused_at) << line.text;
    if (line.text.starts_with("During the pause ")) {
      EXPECT_EQ(line.start, unpaused_at) << line.text;
    }
  }

  // The menu's choices reached the service as client events.
  ASSERT_TRUE(eventually([&] { return client_event_bodies().size() >= 2; }));
  const std::vector<std::string> bodies = client_event_bodies();
  EXPECT_THAT(bodies, Contains(HasSubstr(R"("details":{"item":"pause","option":"15_min"},)"
                                         R"("event_description":"menu_selected")")));
  EXPECT_THAT(bodies, Contains(HasSubstr(R"("details":{"item":"unpause"},"event_description":"menu_selected")")));
}

TEST_F(ShellEndToEnd, AFocusSessionFromTheTrayReachesTheServiceAndTheTaskbarButton) {
  start_shell();
  // On screen, the window has a taskbar button.
  ShowWindow(window(), SW_SHOW);
  pick_from_tray_menu({"Start Focus Session", "For 30 minutes"});
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::get_blocked_list) == 1; }));
  const auto start = fake.requests(operation::get_blocked_list)[0];
  EXPECT_EQ(field_of(start, "focus"), "true");
  EXPECT_EQ(field_of(start, "duration"), "30");

  EXPECT_TRUE(until([&] { return icon() && icon()->icon == 129; })) << "the focus icon";
  ASSERT_TRUE(until([&] {
    const auto progress = platform::driver::taskbar_progress_of(window());
    return progress && progress->state == TBPF_NORMAL && progress->completed > 0;
  }));
  EXPECT_GE(platform::driver::taskbar_progress_of(window())->total, 1700u) << "the session's length";
  EXPECT_LE(platform::driver::taskbar_progress_of(window())->total, 1800u);
  const ULONGLONG shown = platform::driver::taskbar_progress_of(window())->completed;
  EXPECT_TRUE(until([&] { return platform::driver::taskbar_progress_of(window())->completed > shown; }))
      << "the bar advances";

  pick_from_tray_menu({"Stop Focus Session"});
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::get_blocked_list) == 2; }));
  EXPECT_EQ(field_of(fake.requests(operation::get_blocked_list)[1], "end_focus"), "true");
  EXPECT_TRUE(until([&] {
    const auto progress = platform::driver::taskbar_progress_of(window());
    return !progress || progress->state == TBPF_NOPROGRESS;
  })) << "the progress is removed";
  EXPECT_TRUE(until([&] { return icon() && icon()->icon == 108; }));
}

TEST_F(ShellEndToEnd, AnAlertFromTheServiceIsABalloonWithItsSoundAndItsClickOpensTheAssistant) {
  start_shell();
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":["You're in a Focus Zone! Keep it up."]})"));
  qv::puller(cfg).pull_alerts();  // the pulling thread's work
  ASSERT_TRUE(until([&] { return !platform::driver::balloons().empty(); }));
  const auto balloon = platform::driver::balloons()[0];
  EXPECT_EQ(balloon.text, L"You're in a Focus Zone! Keep it up.");
  EXPECT_EQ(balloon.title, L"Quorvel Alert");
  const auto sounds = platform::driver::played_sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_TRUE(sounds[0].sound.ends_with(L"\\qvx\\assets\\Focus_Zone.wav"));

  ASSERT_TRUE(platform::driver::click_balloon(window(), 102));
  EXPECT_TRUE(until([] { return qv_test::log_contains("[windows_ui]show_assistant_window... Clicked."); }));
}

TEST_F(ShellEndToEnd, ABlockedApplicationOpensTheBlockedPageOnceAndNoOtherAddressIsRun) {
  start_shell();
  start_daemon();
  fake.queue(operation::get_blocked_list,
             reply::json(200, R"({"blocking_enabled":true,"block_apps":true,"block_list":["slack"],)"
                              R"("extended_domain_list":[],"user_global_state":null})"));
  pick_from_tray_menu({"Start Focus Session", "For 15 minutes"});
  ASSERT_TRUE(eventually([] { return FocusManager::instance().shouldBlockApp("slack"); }));
  desk.show(1004, "slack.exe", "Slack - general");
  ASSERT_TRUE(eventually([] { return qv::current_foreground::title() == "Slack - general"; }));
  // The scanner sees the window in front at its next pass, then opens the page.
  ASSERT_TRUE(eventually([] { return !platform::driver::shell_executions().empty(); }));
  const auto opened = platform::driver::shell_executions();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, util::utf8_to_wide(blocked_app_page("slack")));
  EXPECT_EQ(opened[0].operation, L"open");

  // Alerts whose addresses are no web pages: shown, never opened.
  for (const char* address :
       {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "C:\\Windows\\System32\\calc.exe"}) {
    ui_event alert;
    alert.type = UI_EVENT_ALERT;
    alert.url = address;
    alert.message = std::string("Look at ") + address;
    qv::ui::instance()->queue_event(alert);
  }
  ASSERT_TRUE(until([&] { return platform::driver::balloons().size() == 3; }));
  EXPECT_EQ(platform::driver::shell_executions().size(), 1u);
  std::size_t refused = 0;
  for (const std::string& line : qv_test::log_lines())
    refused += line.ends_with("refused an address that is not an absolute http or https address with a host");
  EXPECT_EQ(refused, 3u);
}

TEST_F(ShellEndToEnd, QuitEndsTheLoopWithZeroAndTheIconSurvivesATaskbarRestartBefore) {
  start_shell();
  platform::driver::restart_taskbar();
  ASSERT_TRUE(eventually([&] { return icon() && icon()->tooltip == L"Quorvel" && icon()->icon == 108; }));
  pick_from_tray_menu({"Quit"});
  ASSERT_TRUE(eventually([&] { return loop_result().has_value(); }));
  EXPECT_EQ(loop_result(), 0);
  EXPECT_FALSE(icon()) << "the icon went with the window";
}

TEST_F(ShellEndToEnd, InAStrictSessionQuitIsRefusedAndTheLoopGoesOnUntilItsQuitMessage) {
  cfg.strict_focus.set(true);
  QVCore::Network::API::UserGlobalState ugs;
  ugs.state_type = 2;
  ugs.strict_focus = true;
  ugs.start_time_epoch = static_cast<int>(desk.seconds() - 60);
  ugs.expiration = static_cast<int>(desk.seconds() + 1800);
  FocusManager::instance().respondToUGS(ugs);
  start_shell();
  PostMessageW(window(), WM_COMMAND, qv::tray_command::quit, 0);
  EXPECT_TRUE(until([&] {
    for (const auto& balloon : platform::driver::balloons())
      if (balloon.text == L"Strict Focus is on. You can quit Quorvel when this Focus Session ends.") return true;
    return false;
  }));
  EXPECT_FALSE(loop_result());
  PostMessageW(window(), WM_QUIT, 3, 0);
  ASSERT_TRUE(eventually([&] { return loop_result().has_value(); }));
  EXPECT_EQ(loop_result(), 3);
}

}  // namespace

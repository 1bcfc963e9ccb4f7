// The scanner over a scripted desktop: when entries end and start, what their
// lines hold, what it asks the grabber and in which order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/time_point.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/activities_manager.h"
#include "tracking/detail/counting_grabber.h"
#include "tracking/detail/moving_desktop.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/detail/scanning_settings.h"
#include "tracking/display_state.h"
#include "tracking/focus_manager.h"
#include "tracking/scanner.h"

namespace {

using strings = std::vector<std::string>;

// "2026-03-02 hh:mm:ss" of a moment given in seconds after 09:00:00.
std::string at(std::int64_t offset) {
  return time_to_api_string(qv::seconds(qv_test::scan_desktop::start_seconds + offset));
}

std::string line(const std::string& app, const std::string& version, const std::string& title,
                 const std::string& address, std::int64_t start, std::int64_t end) {
  return app + "," + version + ",," + title + "," + address + "," + at(start) + "," + at(end) + ",,,,,\r\n";
}

class Scanner : public qv_test::sandboxed_test {
 protected:
  Scanner() {
    config& c = config::instance();
    c.debug_log_level.set(LOG_ERRORS | LOG_SCAN_INFORMATION | LOG_DEBUG_STATEMENTS | LOG_CDTOR);
    c.account_key.set("account");
    c.data_key.set("data");
    c.idle_activities.set({});
    c.paused_until.set(invalid_time());  // the defaults count from the real clock
    c.logging_schedule_override_until.set(invalid_time());
    c.logging_schedule_enabled.set(false);
    c.window_titles_enabled.set(true);
    c.url_source.set("");
    c.browser_support_changed.set(false);
    display_off = false;
    platform::driver::set_file_version("\\Apps\\notepad.exe", {10, 0, 1, 2}, {10, 0, 1, 2});
    ui = &qv_test::recording_ui::install();
  }
  ~Scanner() override { display_off = false; }

  void start() {
    auto made = std::make_unique<qv_test::counting_grabber>();
    grabber = made.get();
    s = std::make_unique<scanner>(activities, std::move(made));
  }
  // One scan pass after `seconds` have passed.
  void pass(std::int64_t seconds = 1, bool input = true) {
    desk.wait(seconds, input);
    s->scan();
  }
  // Lines written so far (taken out of the buffer).
  strings lines() {
    for (auto& l : activities->take_all()) written.push_back(l);
    return written;
  }
  strings calls_of_next_pass(std::int64_t seconds = 1) {
    grabber->calls.clear();
    pass(seconds);
    return grabber->calls;
  }
  static bool logged(log_level level, const std::string& message) {
    return debug_log::read_all().find(":" + std::to_string(level) + ":" + message + "\n") != std::string::npos;
  }
  static void block(const strings& list) {
    FocusManager& focus = FocusManager::instance();
    std::lock_guard lock(focus.mutex);
    focus.state_type = 1;
    focus.block_apps = true;
    focus.block_list = list;
  }

  qv_test::scan_desktop desk;
  qv_test::recording_ui* ui = nullptr;
  std::shared_ptr<qv::activities_manager> activities = std::make_shared<qv::activities_manager>();
  qv_test::counting_grabber* grabber = nullptr;
  std::unique_ptr<scanner> s;
  strings written;
};

TEST_F(Scanner, ConstructionFillsTheIdentityAndEmptiesTheTroubleshootingFields) {
  config& c = config::instance();
  c.current_process_name.set("old");
  c.url_grabber_outcome.set("old");
  c.activation_pending.set(false);
  platform::driver::set_user_name("ada");
  platform::driver::set_computer_name("ADA-PC");
  start();
  EXPECT_EQ(c.os_username.get(), "ada");
  EXPECT_EQ(c.computer_name.get(), "ADA-PC");
  EXPECT_TRUE(c.activation_pending.get());
  EXPECT_FALSE(c.computer_brand.get().empty());
  EXPECT_FALSE(c.platform_version.get().empty());
  EXPECT_EQ(c.current_process_name.get(), "");
  EXPECT_EQ(c.url_grabber_outcome.get(), "");
  EXPECT_EQ(grabber->calls, (strings{"user", "computer", "manufacturer", "system_type", "model", "os_version"}));
  EXPECT_TRUE(logged(LOG_CDTOR, "[scanner]ctor"));
  s.reset();
  EXPECT_TRUE(logged(LOG_CDTOR, "[scanner]dtor"));
}

TEST_F(Scanner, APassWithoutBothKeysDoesNothing) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  config::instance().data_key.set("");
  EXPECT_EQ(calls_of_next_pass(), strings{});
  EXPECT_TRUE(s->start_pending());
}

TEST_F(Scanner, TheGrabberIsAskedInOrderAndAStillDesktopCostsTwoSamples) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  // The first pass starts the entry: the expensive samples are taken once,
  // and the process is asked again after each, the address included.
  EXPECT_EQ(calls_of_next_pass(), (strings{"pid", "pid", "name", "pid", "title", "pid", "version", "pid", "computer",
                                           "pid", "user", "pid", "pid", "pid"}));
  EXPECT_TRUE(logged(LOG_SCAN_INFORMATION, "[scanner:scan] System clock skewed, completing record."));
  EXPECT_TRUE(
      logged(LOG_ERRORS, "[scanner:scan] We've had a skew but our completed time is invalid, what should we do?."));
  EXPECT_EQ(lines(), strings{});  // nothing was open
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]Start Record"));
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]Process id = 1001"));
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]Process name = notepad.exe"));
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]Window title = Untitled - Notepad"));

  EXPECT_EQ(calls_of_next_pass(), (strings{"pid", "title", "pid", "title"}));
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]current_application_name = notepad"));
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]process_id and window title are the same, focus has not changed"));

  config& c = config::instance();
  EXPECT_EQ(c.current_process_name.get(), "notepad.exe");
  EXPECT_EQ(c.current_file_version.get(), "10.0.1.2");
  EXPECT_EQ(c.current_window_title.get(), "Untitled - Notepad");
  EXPECT_EQ(c.current_extended_info.get(), "");
}

TEST_F(Scanner, AFocusChangeWritesTheEntryAndStartsTheNextAtTheSameInstant) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  pass();
  for (int i = 0; i < 4; ++i) pass();
  const HWND other = desk.show(1002, "excel.exe", "Book1");
  pass();
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]process_id has changed, focus has changed"));
  platform::driver::set_window_title(other, "Book2");
  pass();
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS, "[scanner]window titles are not similar, focus has changed"));
  EXPECT_EQ(lines(), (strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 1, 6),
                              line("excel", "2.0.0.0", "Book1", "", 6, 7)}));
  EXPECT_EQ(s->entry().start, desk.now());
  EXPECT_EQ(s->entry().window_title, "Book2");
}

TEST_F(Scanner, ClockJumpsCompleteTheEntryWhereTheLastPassLeftIt) {
  struct row {
    const char* what;
    std::int64_t jump;  // seconds from the last pass
    bool completes;
  };
  for (const row& r : {row{"back one second", -1, true}, row{"back an hour", -3600, true}, row{"ahead 31 s", 31, true},
                       row{"ahead 30 s", 30, false}}) {
    SCOPED_TRACE(r.what);
    written.clear();
    activities->take_all();
    desk.show(1001, "notepad.exe", "Untitled - Notepad");
    start();
    pass();
    pass();
    pass();  // the entry now ends at 3
    const std::int64_t last = desk.seconds() - qv_test::scan_desktop::start_seconds;
    desk.set_clock(desk.seconds() + r.jump);
    s->scan();
    if (r.completes)
      EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 1, last)});
    else
      EXPECT_EQ(lines(), strings{});
    desk.set_clock(qv_test::scan_desktop::start_seconds);
  }
}

TEST_F(Scanner, AtQuitTheOpenEntryEndsThenUnlessTheLastPassIsAClockJumpAgo) {
  struct row {
    const char* what;
    std::int64_t since_last_pass;
    std::int64_t end;  // seconds after 09:00:00
  };
  // The entry starts at 1 and the last pass is at 1200.
  for (const row& r :
       {row{"a moment after the last pass", 0, 1200}, row{"30 s later", 30, 1230}, row{"after a sleep", 31, 1200}}) {
    SCOPED_TRACE(r.what);
    written.clear();
    activities->take_all();
    desk.set_clock(qv_test::scan_desktop::start_seconds);
    desk.show(1001, "notepad.exe", "Untitled - Notepad");
    start();
    pass();
    for (std::int64_t t = 1; t < 1200; t += 20) pass(t + 20 > 1200 ? 1200 - t : 20);
    EXPECT_EQ(lines(), strings{});
    desk.wait(r.since_last_pass);
    s->end_open_entry();
    EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 1, r.end)});
    EXPECT_TRUE(s->entry().process_name.empty());
    s->end_open_entry();  // nothing open: nothing more
    EXPECT_EQ(lines().size(), 1u);
  }
}

TEST_F(Scanner, AnEntryOfFourHoursIsWrittenAndGoesOn) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  pass(30);  // starts at 30
  while (desk.seconds() - qv_test::scan_desktop::start_seconds < 30 + 4 * 3600) pass(30);
  EXPECT_EQ(lines(), strings{});  // its end is the last pass: exactly 4 h now
  pass(30);
  EXPECT_TRUE(logged(LOG_SCAN_INFORMATION, "[scanner:scan] Activity duration exceeded 4 hours, completing record."));
  const std::int64_t split = 30 + 4 * 3600 - 1;
  EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 30, split)});
  EXPECT_EQ(s->entry().start, qv::seconds(qv_test::scan_desktop::start_seconds + split));
  EXPECT_EQ(s->entry().end, desk.now());
  EXPECT_EQ(s->entry().process_name, "notepad.exe");
}

TEST_F(Scanner, AnIdleUsersEntryEndsIdleTimeStartBeforeThePassThatNoticed) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  pass(10);                                      // starts at 10, last input at 10
  for (int i = 0; i < 10; ++i) pass(30, false);  // idle 300 s: not yet
  EXPECT_EQ(lines(), strings{});
  pass(30, false);  // idle 330 s at 340
  EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 10, 40)});
  EXPECT_TRUE(s->entry().process_name.empty());

  // Input again, same window: a new entry starts at once; the idle time
  // itself is in no entry.
  pass(30);
  EXPECT_EQ(s->entry().process_name, "notepad.exe");
  EXPECT_EQ(s->entry().start, desk.now());
  desk.show(1002, "excel.exe", "Book1");
  pass(1);
  EXPECT_EQ(lines(), (strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 10, 40),
                              line("notepad", "10.0.1.2", "Untitled - Notepad", "", 370, 371)}));
  EXPECT_EQ(s->entry().process_name, "excel.exe");
}

// Whatever ended the entry, the window still in front starts a new one as
// soon as it may be tracked again: no change of focus is needed.
TEST_F(Scanner, TheWindowStillInFrontIsTrackedAgainOnceTrackingMayGoOn) {
  config& c = config::instance();
  struct row {
    const char* cause;
    // Runs from the pass at 5 up to and with the first pass that may track
    // again; the seconds from the start of that pass.
    std::function<std::int64_t()> run;
    std::int64_t before_end;  // where the entry before the cause ends
  };
  const auto offset = [&] { return desk.seconds() - qv_test::scan_desktop::start_seconds; };
  const row rows[] = {
      {"a pause of five minutes",
       [&] {
         c.paused_until.set(desk.now() + qv::minutes(5));
         pass(1);  // completes the entry at 6
         while (desk.now() < c.paused_until.get()) pass(30);
         return offset();
       },
       6},
      {"the end of the day's schedule, until the next morning",
       [&] {
         c.logging_schedule_enabled.set(true);
         c.logging_scheduled_days.set(0x7f);
         // 08:00:00 to 09:00:06: the next pass is outside and completes the entry.
         c.logging_scheduled_start_hour.set(8 * 3600);
         c.logging_scheduled_stop_hour.set(9 * 3600 + 6);
         pass(1);
         while (!c.is_within_logging_schedule()) pass(30);
         return offset();
       },
       6},
      {"the clock set back an hour",
       [&] {
         desk.set_clock(desk.seconds() - 3600);
         pass(1);
         return offset();
       },
       5},
      {"the clock set ahead an hour",
       [&] {
         desk.set_clock(desk.seconds() + 3600);
         pass(1);
         return offset();
       },
       5},
      {"ten minutes away",
       [&] {
         // Completed at 335, 300 s back.
         for (int i = 0; i < 20; ++i) pass(30, false);
         pass(1);  // back at the keyboard
         return offset();
       },
       35},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cause);
    written.clear();
    activities->take_all();
    desk.set_clock(qv_test::scan_desktop::start_seconds);
    desk.show(1001, "notepad.exe", "Untitled - Notepad");
    start();
    for (int i = 0; i < 5; ++i) pass();  // open from 1, ends at 5
    const std::int64_t resumed = r.run();
    EXPECT_EQ(s->entry().process_name, "notepad.exe");
    EXPECT_EQ(s->entry().start, desk.now());
    for (int i = 0; i < 20; ++i) pass(30);  // ten minutes of typing in the same window
    desk.show(1002, "excel.exe", "Book1");
    pass();
    EXPECT_EQ(lines(), (strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 1, r.before_end),
                                line("notepad", "10.0.1.2", "Untitled - Notepad", "", resumed, resumed + 601)}));
    c.paused_until.set(invalid_time());
    c.logging_schedule_enabled.set(false);
  }
}

TEST_F(Scanner, TheIdleCutBackNeverTakesTheEndBeforeTheStart) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  pass(1);
  for (int i = 0; i < 9; ++i) pass(30, false);  // idle 270 s
  desk.show(1002, "excel.exe", "Book1");        // a window comes up by itself
  pass(19, false);                              // idle 289 s: excel starts at 290
  pass(20, false);                              // idle 309 s: 300 s back would be before the start
  const strings got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], line("notepad", "10.0.1.2", "Untitled - Notepad", "", 1, 290));
  EXPECT_EQ(got[1], line("excel", "2.0.0.0", "Book1", "", 290, 290));
}

TEST_F(Scanner, APartialSplitEndsOneSecondBeforeTheSplitAndGoesOnFromThere) {
  config::instance().partial_scanning_enabled.set(true);
  config::instance().scan_partial_split_interval.set(qv::seconds(60));
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  pass(30);  // starts at 30
  pass(30);
  pass(30);
  EXPECT_EQ(lines(), strings{});
  pass(30);  // its length was 60 s at the start of this pass
  EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", "Untitled - Notepad", "", 30, 119)});
  EXPECT_EQ(s->entry().start, qv::seconds(qv_test::scan_desktop::start_seconds + 119));
  EXPECT_EQ(s->entry().end, qv::seconds(qv_test::scan_desktop::start_seconds + 120));
}

TEST_F(Scanner, ApplicationNamesAndFixedTitles) {
  struct row {
    std::string image;
    std::string title;
    std::string application;
    std::string recorded_title;
  };
  const std::vector<row> rows = {
      {"setup.tar.exe", "Setup", "setup.tar", "Setup"},
      {"script.py", "Run", "script.py", "Run"},
      {"NOTEPAD.EXE", "n", "NOTEPAD", "n"},
      {"Paint.Exe", "p", "Paint", "p"},
      {"Mail.app", "m", "Mail", "m"},
      {"tool.eXe", "t", "tool.eXe", "t"},
      {"make", "mk", "make", "mk"},
      {"quorvel.exe", "Assistant 12:01", "quorvel", "Quorvel"},
      {"Quorvel.exe", "Assistant", "Quorvel", "Quorvel"},
      {"baretail.exe", "log.txt 1,204 lines", "baretail", "BareTail"},
      {"BareTail.exe", "log.txt", "BareTail", "log.txt"},
  };
  start();
  pass();
  DWORD pid = 2000;
  for (const row& r : rows) {
    SCOPED_TRACE(r.image);
    desk.show(++pid, r.image, r.title);
    pass();
    EXPECT_EQ(s->entry().process_name, r.image);
    EXPECT_EQ(s->entry().application_name, r.application);
    EXPECT_EQ(s->entry().window_title, r.recorded_title);
  }

  desk.show_unnamed(777, "Nameless");
  pass();
  EXPECT_EQ(s->entry().application_name, "Unknown process - 777");
  EXPECT_NE(debug_log::read_all().find(":2:[scanner: start_record] Unknown process - ID: 777 error: "),
            std::string::npos);
}

TEST_F(Scanner, AFixedTitleKeepsTheFocusWhileTheWindowRetitlesItself) {
  const HWND tail = desk.show(1001, "baretail.exe", "log.txt 1 line");
  start();
  pass();
  platform::driver::set_window_title(tail, "log.txt 2 lines");
  EXPECT_EQ(calls_of_next_pass(), (strings{"pid", "pid"}));  // no title is read
  EXPECT_EQ(lines(), strings{});
  EXPECT_EQ(config::instance().current_window_title.get(), "BareTail");
}

TEST_F(Scanner, WithoutWindowTitlesTheEntryHasNoneAndTheFieldKeepsItsValue) {
  config::instance().window_titles_enabled.set(false);
  config::instance().current_window_title.set("before");
  desk.show(1001, "notepad.exe", "Secret plans");
  start();
  pass();
  EXPECT_EQ(s->entry().window_title, "");
  EXPECT_EQ(config::instance().current_window_title.get(), "");  // emptied by construction only
  desk.show(1002, "excel.exe", "Salaries");
  pass();
  EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", "", "", 1, 2)});
}

TEST_F(Scanner, ABlockedApplicationGetsItsFocusPageAtEveryNewEntry) {
  block({"slack"});
  desk.show(1001, "Slack.exe", "general");
  start();
  pass();
  desk.show(1002, "notepad.exe", "Untitled - Notepad");
  pass();
  desk.show(1003, "Slack.exe", "random");
  pass();
  pass();
  EXPECT_EQ(ui->first_arguments_of("ux_open_url"),
            (strings{"https://quorvel.app/focus/app/slack", "https://quorvel.app/focus/app/slack"}));
  // Tracking goes on as usual.
  EXPECT_EQ(s->entry().application_name, "Slack");
}

TEST_F(Scanner, NothingStartsWhileLoggingIsNotAllowed) {
  config& c = config::instance();
  c.paused_until.set(desk.now() + qv::minutes(10));
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  pass();  // the pending start at launch waits
  EXPECT_TRUE(s->start_pending());
  EXPECT_TRUE(s->entry().process_name.empty());
  display_off = true;
  pass();
  display_off = false;
  pass();  // the display coming on starts nothing either
  EXPECT_TRUE(s->entry().process_name.empty());
  EXPECT_EQ(ui->count("ux_open_url"), 0u);

  for (int i = 0; i < 20; ++i) pass(30);  // the pause ends
  EXPECT_EQ(s->entry().process_name, "notepad.exe");
  EXPECT_FALSE(s->start_pending());

  // A pause completes the open entry at the next pass.
  pass(5);
  c.paused_until.set(desk.now() + qv::minutes(10));
  pass(5);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_TRUE(s->entry().process_name.empty());
  desk.show(1002, "excel.exe", "Book1");
  pass();
  EXPECT_TRUE(s->entry().process_name.empty());

  // Outside the schedule, unless overridden.
  c.paused_until.set(invalid_time());
  c.logging_schedule_enabled.set(true);
  c.logging_scheduled_days.set(0x7f);
  c.logging_scheduled_start_hour.set(0);
  c.logging_scheduled_stop_hour.set(3600);  // 00:00 to 01:00 only
  desk.show(1003, "word.exe", "Doc1");
  pass();
  EXPECT_TRUE(s->entry().process_name.empty());
  c.logging_schedule_override_until.set(desk.now() + qv::hours(1));
  desk.show(1004, "word.exe", "Doc2");
  pass();
  EXPECT_EQ(s->entry().process_name, "word.exe");
}

TEST_F(Scanner, AnIdleExemptApplicationStaysOpenWhileTheDisplayIsOn) {
  config::instance().idle_activities.set({"vlc"});
  desk.show(1001, "vlc.exe", "Film");
  start();
  pass();
  EXPECT_TRUE(config::instance().idle_exempt_in_front.get());
  for (int i = 0; i < 14; ++i) pass(30, false);  // idle 420 s, watching
  EXPECT_EQ(lines(), strings{});

  display_off = true;
  pass(30, false);  // idle 450 s with the display off: completed, 300 s back
  EXPECT_EQ(lines(), strings{line("vlc", "2.0.0.0", "Film", "", 1, 151)});
  EXPECT_TRUE(s->entry().process_name.empty());

  display_off = false;
  pass(1, false);  // the display coming on starts an entry without a focus change
  EXPECT_EQ(s->entry().process_name, "vlc.exe");
  EXPECT_EQ(s->entry().start, desk.now());

  // Beyond idle_activity_max_away the exemption ends.
  config::instance().idle_activity_max_away.set(600);
  for (int i = 0; i < 5; ++i) pass(30, false);  // idle 601 s at the last
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_TRUE(s->entry().process_name.empty());
}

TEST_F(Scanner, LongAddressesAreCutOnACharacterBoundary) {
  const std::string ascii(4094, 'a');
  struct row {
    std::string address;
    std::size_t kept;
  };
  const std::vector<row> rows = {
      {"https://x/" + std::string(5000, 'p'), 4095},
      {ascii + "\xC3\xA9", 4096},      // exactly 4,096 bytes stays whole
      {ascii + "\xE2\x82\xAC", 4094},  // a cut at 4,095 would split the euro sign
      {ascii.substr(1) + "\xF0\x9F\x98\x80", 4093},
  };
  start();
  pass();
  DWORD pid = 3000;
  for (const row& r : rows) {
    SCOPED_TRACE(r.kept);
    ++pid;
    grabber->factory().insert(std::to_string(pid) + ":browser", qv_test::chain_of({{"websocket", r.address}}));
    desk.show(pid, "browser.exe", "page");
    pass();
    EXPECT_EQ(s->entry().extended_info, r.address.substr(0, r.kept));
    EXPECT_EQ(config::instance().current_extended_info.get(), r.address.substr(0, r.kept));
  }
  desk.show(1, "notepad.exe", "n");
  pass();
  const strings got = lines();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_NE(got[3].find("," + ascii + ","), std::string::npos);  // the cut one, written whole
  EXPECT_FALSE(logged(LOG_ERRORS, "  this entry has been thrown away to protect the integrity of the remaining data."));
}

TEST_F(Scanner, ATitleCutInsideACharacterKeepsItsEntry) {
  // 1,023 units fit the title buffer: the last would be half of the emoji.
  const std::string kept(1022, 't');
  desk.show(1001, "notepad.exe", kept + "\xF0\x9F\x98\x80 - Notepad");
  start();
  pass();
  desk.show(1002, "excel.exe", "Book1");
  pass();
  EXPECT_EQ(lines(), strings{line("notepad", "10.0.1.2", kept, "", 1, 2)});
  EXPECT_FALSE(logged(LOG_ERRORS, "  this entry has been thrown away to protect the integrity of the remaining data."));
}

TEST_F(Scanner, GrabberFailuresInAStartAreLoggedAndRetried) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  // The first question of a pass is the focus test's; the start's comes next.
  int asked = 0;
  grabber->overrides["pid"] = [&]() -> std::string {
    if (++asked == 2) throw std::runtime_error("no window");
    return "1001";
  };
  pass();
  EXPECT_TRUE(logged(LOG_ERRORS, "[scanner:start_record] Caught std::exception grabbing process_id: no window"));
  EXPECT_TRUE(s->start_pending());
  grabber->overrides.erase("pid");

  grabber->overrides["name"] = []() -> std::string { throw 7; };
  pass();
  EXPECT_TRUE(logged(LOG_ERRORS, "[scanner:start_record] Caught unknown exception grabbing process_name!"));
  EXPECT_TRUE(s->start_pending());
  grabber->overrides.erase("name");

  asked = 0;
  grabber->overrides["title"] = [&]() -> std::string {
    if (++asked == 2) throw std::runtime_error("gone");
    return "Untitled - Notepad";
  };
  pass();
  EXPECT_TRUE(logged(LOG_ERRORS, "[scanner:start_record] Caught std::exception grabbing window_title: gone"));
  EXPECT_FALSE(s->start_pending());
  EXPECT_EQ(s->entry().window_title, "");
  EXPECT_EQ(s->entry().process_name, "notepad.exe");
}

TEST_F(Scanner, AChangeOfProcessDuringAStartStartsItOver) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  // The process changes while the version is being read, twice.
  int switches = 0;
  grabber->overrides["version"] = [&]() -> std::string {
    if (switches < 2) {
      ++switches;
      desk.show(1100 + switches, "excel.exe", "Book" + std::to_string(switches));
    }
    return "9.9";
  };
  pass();
  EXPECT_EQ(switches, 2);
  EXPECT_EQ(s->entry().process_name, "excel.exe");
  EXPECT_EQ(s->entry().window_title, "Book2");
  EXPECT_FALSE(s->start_pending());
}

TEST_F(Scanner, ALineThatCannotBeWrittenIsThrownAwayAlone) {
  desk.show(1001, "notepad.exe", "Untitled - Notepad");
  start();
  grabber->overrides["title"] = [] { return std::string("bad \xFF title"); };
  pass();
  pass();
  grabber->overrides.erase("title");
  desk.show(1002, "excel.exe", "Book1");
  pass();
  EXPECT_TRUE(logged(LOG_ERRORS, "    window_title: bad \xFF title"));
  EXPECT_TRUE(logged(LOG_ERRORS, "    process_name: notepad.exe"));
  EXPECT_TRUE(logged(LOG_ERRORS, "  this entry has been thrown away to protect the integrity of the remaining data."));
  desk.show(1003, "word.exe", "Doc1");
  pass();
  EXPECT_EQ(lines(), strings{line("excel", "2.0.0.0", "Book1", "", 3, 4)});
}

// The window in front changes while a pass reads the desktop.
class ScannerOnAMovingDesktop : public qv_test::sandboxed_test {
 protected:
  ScannerOnAMovingDesktop() {
    qv_test::allow_scanning_full_addresses();
    display_off = false;
    qv_test::recording_ui::install();
    s = std::make_unique<scanner>(activities, std::make_unique<qv_test::moving_desktop_grabber>());
  }
  void pass() {
    clock.wait(1);
    desk.pass([&] { s->scan(); });
  }
  // Lines written so far (taken out of the buffer, which never fills).
  const strings& lines() {
    for (auto& l : activities->take_all()) written.push_back(std::move(l));
    return written;
  }

  qv_test::scan_desktop clock;
  qv_test::moving_desktop desk;
  std::shared_ptr<qv::activities_manager> activities = std::make_shared<qv::activities_manager>();
  std::unique_ptr<scanner> s;
  strings written;
};

// Once or twice in a pass, between any two of its window calls (or before
// it), the window in front changes: on to new windows, or to a new one and
// back, also in a pass where the display comes back on. Whenever it happens,
// every window the scanner took for the one in front gets a line of its own,
// none is taken over by the next window's entry, no line holds another
// window's page, and the lines leave no time out.
TEST_F(ScannerOnAMovingDesktop, ASwitchBetweenAnyTwoCallsOfAPassLosesAndMixesNothing) {
  struct mode {
    const char* what;
    bool back;
    bool display_comes_on;
  };
  int next = 1;
  int open = next;
  desk.front(open);
  pass();
  pass();
  const std::string first_start = at(1);
  for (const mode m : {mode{"on", false, false}, mode{"back", true, false}, mode{"on, display back on", false, true}}) {
    bool first_happened = true;
    for (int i = 0; first_happened; ++i) {
      bool second_happened = true;
      for (int j = i + 1; second_happened; ++j) {  // until a pass ends before call j
        const int b = ++next;
        const int c = m.back ? open : ++next;
        const std::string when =
            std::string(m.what) + ", switches at calls " + std::to_string(i) + " and " + std::to_string(j);
        desk.note(open, "in front before: " + when);
        desk.note(b, "switched to: " + when);
        if (m.display_comes_on) {
          display_off = true;
          pass();  // the user is not idle: the entry stays open
          display_off = false;
        }
        if (i == 0) desk.front(b);
        first_happened = i == 0;
        second_happened = false;
        desk.set_on_call([&, i, j, b, c](int, int calls) {
          if (calls == i) {
            desk.front(b);
            first_happened = true;
          }
          if (calls == j) {
            desk.front(c);
            second_happened = true;
          }
        });
        pass();
        desk.set_on_call(nullptr);
        pass();
        pass();
        open = ++next;
        desk.front(open);
        pass();
        lines();
      }
    }
  }
  config::instance().paused_until.set(clock.now() + qv::minutes(10));
  pass();  // writes the last entry
  desk.check_lines(lines(), first_start);
}

}  // namespace

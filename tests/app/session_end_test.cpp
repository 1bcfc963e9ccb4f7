// What the client tracked until it ends reaches a file in every ordinary end
// of the process: a quit from the tray (sent at the next start), the end of
// the Windows session (on disk before the system may end the process), and
// Ctrl-C or SIGTERM to a client run by hand on this machine, which end the
// stand-in's session for it. The whole client runs in a process of its own.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/detail/client_fixture.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "support/eventually.h"
#include "support/gzip.h"

namespace {

using qv_fake::operation;
using qv_test::eventually;
using testing::Contains;
using testing::HasSubstr;

const std::string session_end_line =
    "[ui::on_session_end] The Windows session ends; the activity buffer is written, uploads wait";

// An entry's own fields in its line: title, address, start and end (the
// child's clock starts at 2026-03-02 09:00:00 UTC).
std::string entry(const std::string& title, const std::string& start, const std::string& end) {
  return "," + title + ",,2026-03-02 " + start + ",2026-03-02 " + end + ",";
}

// The text of every finished activity file on disk.
std::string activity_files() {
  std::string all;
  for (const std::string& path : qv::filesystem::list_directory(activities_directory())) {
    if (path.ends_with(".qvg")) all += qv_test::gunzip(qv_test::read_file(path));
    if (path.ends_with(".qvc")) all += qv_test::read_file(path);
  }
  return all;
}

class SessionEnd : public qv_test::client_processes_test {
 protected:
  SessionEnd() { cfg.scan_interval.set(qv::duration{50'000}); }  // 5 ms

  std::string uploads() const {
    std::string all;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file")) all += qv_test::gunzip(file->value);
    return all;
  }

  // Notepad for ten minutes, then Excel for five, its entry still open.
  static void work(qv_test::child_process& client) {
    ASSERT_TRUE(client.printed("running"));
    client.send("show 4100 notepad.exe Report.txt - Notepad");
    ASSERT_TRUE(client.printed("shown"));
    client.send("wait 600");
    ASSERT_TRUE(client.printed("waited"));
    client.send("show 4200 EXCEL.EXE Budget.xlsx - Excel");
    ASSERT_TRUE(client.printed("shown"));
    client.send("wait 300");
    ASSERT_TRUE(client.printed("waited"));
  }
  static void expect_both_entries(const std::string& text) {
    EXPECT_THAT(text, HasSubstr(entry("Report.txt - Notepad", "09:00:00", "09:10:00")));
    EXPECT_THAT(text, HasSubstr(entry("Budget.xlsx - Excel", "09:10:00", "09:15:00")));
  }
};

TEST_F(SessionEnd, AQuitFromTheTrayKeepsTheActivityInFrontAndTheNextStartSendsIt) {
  {
    auto first = client_on_frozen_clock();
    ASSERT_TRUE(first.printed("running"));
    first.send("show 4100 notepad.exe Report.txt - Notepad");
    ASSERT_TRUE(first.printed("shown"));
    first.send("wait 1200");
    ASSERT_TRUE(first.printed("waited"));
    first.send("menu Quit");
    EXPECT_THAT(first.rest(), Contains("exit 0"));
    EXPECT_EQ(first.exit_code(), 0);
  }
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);

  cfg.push_initial_interval.set(qv::duration{100'000});  // 10 ms
  auto next = client();
  ASSERT_TRUE(next.printed("running"));
  ASSERT_TRUE(eventually([&] { return uploads().find("Report.txt - Notepad") != std::string::npos; }));
  next.send("quit 0");
  next.rest();
  // The whole twenty minutes, in one line.
  EXPECT_THAT(uploads(), HasSubstr(entry("Report.txt - Notepad", "09:00:00", "09:20:00")));
}

TEST_F(SessionEnd, AtTheSessionsEndTheOpenEntryAndTheBufferAreOnDiskBeforeTheSystemMayEndTheProcess) {
  auto running = client_on_frozen_clock();
  work(running);
  running.send("end-session");
  // Every window has returned; the client, which quit, may also have ended
  // by itself before the child said so.
  bool returned = false;
  while (const auto line = running.line())
    if (*line == "session ended" || line->starts_with("exit ")) {
      returned = true;
      break;
    }
  ASSERT_TRUE(returned);
  // Windows may end the process as soon as every window has returned.
  running.kill();
  running.wait_status();
  expect_both_entries(activity_files());
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  EXPECT_EQ(lines_ending_with(session_end_line), 1u);
}

TEST_F(SessionEnd, SigtermOrCtrlCEndsTheSessionAndTheClientThenEndsByItself) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
    for (const std::string& path : qv::filesystem::list_directory(activities_directory())) qv::filesystem::remove(path);
    const std::size_t before = qv_test::log_lines().size();
    auto running = client_on_frozen_clock();
    work(running);
    running.signal(number);
    EXPECT_THAT(running.rest(), Contains("exit 0"));
    EXPECT_EQ(running.exit_code(), 0);
    expect_both_entries(activity_files());
    const std::vector<std::string> all = qv_test::log_lines();
    const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(first_out_of_order(lines, {session_end_line, "  Gui Stopped", "***** Exiting Quorvel *****"}), "");
  }
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
}

// What a kill -9 can lose, measured: the lines finished since the last
// write-out (a push pass) and the open entry; everything written before is
// sent. Here 300 s in the buffer and 120 s open, of 1,020 s tracked.
TEST_F(SessionEnd, AKillLosesOnlyTheBufferSinceTheLastWriteOutAndTheOpenEntry) {
  {
    auto running = client_on_frozen_clock();
    ASSERT_TRUE(running.printed("running"));
    for (const char* text :
         {"show 4100 notepad.exe Report.txt - Notepad", "wait 600", "show 4200 EXCEL.EXE Budget.xlsx - Excel",
          "wait 60", "push", "wait 240", "show 4300 mspaint.exe Sketch.png - Paint", "wait 120"}) {
      const std::string step = text;
      running.send(step);
      const std::string verb = step.substr(0, step.find(' '));
      ASSERT_TRUE(running.printed(verb == "show" ? "shown" : verb == "wait" ? "waited" : "pushed")) << step;
    }
    running.kill();
    running.wait_status();
  }
  cfg.push_initial_interval.set(qv::duration{100'000});  // 10 ms
  auto next = client();
  ASSERT_TRUE(next.printed("running"));
  next.send("push");
  ASSERT_TRUE(next.printed("pushed"));
  next.send("quit 0");
  next.rest();
  const std::string sent = uploads();
  EXPECT_THAT(sent, HasSubstr(entry("Report.txt - Notepad", "09:00:00", "09:10:00")));
  EXPECT_EQ(sent.find("Budget.xlsx - Excel"), std::string::npos);  // in the buffer: lost
  EXPECT_EQ(sent.find("Sketch.png - Paint"), std::string::npos);   // open: lost
}

// The program itself, as a user runs it by hand.
TEST_F(SessionEnd, TheProgramRunByHandEndsItsSessionOnASignalAndWritesItsExitLine) {
  cfg.save();
  qv_test::child_process program({"/usr/bin/env", "QV_PLATFORM_ROOT=" + box.root(), QV_CLIENT_PROGRAM});
  ASSERT_TRUE(eventually([] { return lines_ending_with("  Puller Started") == 1; }));
  program.signal(SIGTERM);
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(first_out_of_order(qv_test::log_lines(),
                               {"  Puller Started", session_end_line, "  Gui Stopped", "***** Exiting Quorvel *****"}),
            "");
}

}  // namespace

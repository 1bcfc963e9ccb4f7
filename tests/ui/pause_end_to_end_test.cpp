// A pause from the tray on a working client: the scanner over a scripted
// desktop writes nothing while paused however the desktop changes, the
// pusher has nothing to send, and when the pause runs out the user is told
// once, the page once, the lines resume and the next push carries only them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "support/gzip.h"
#include "tracking/activities_manager.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/pusher.h"
#include "tracking/scanner.h"
#include "ui/detail/command_fixture.h"
#include "ui/tray_menu.h"

namespace {

using qv_fake::operation;
using testing::ElementsAre;
using testing::IsEmpty;

class PauseEndToEnd : public qv_test::command_test {
 protected:
  PauseEndToEnd() {
    cfg.debug_log_level.set(LOG_ERRORS);  // hundreds of ticks
    cfg.activated_this_run.set(true);
    cfg.backup_log.set(false);
    cfg.debug_log_send_enabled.set(false);
    cfg.mirrored_accounts.set({});
    cfg.idle_activities.set({});
    // The scanner stored the stand-in's user and computer: a quiet first look.
    cfg.has_identity_changed();
    fake.clear_records();
  }

  // Seconds since 09:00.
  std::int64_t t() const { return desk.seconds() - qv_test::scan_desktop::start_seconds; }
  static std::string clock(std::int64_t offset) {
    return time_to_api_string(qv::seconds(qv_test::scan_desktop::start_seconds + offset));
  }
  // Time passes in steps of 5 s; each step one scan pass and one periodic step.
  void step() {
    desk.wait(5);
    scan.scan();
    shell.event_handler();
  }
  void run_until(std::int64_t offset) {
    while (t() < offset) step();
  }
  // Each uploaded line as "title start end", upload by upload.
  std::vector<std::string> uploaded_lines() const {
    std::vector<std::string> lines;
    for (const auto& r : fake.requests(operation::upload_activity_log)) {
      const auto* file = r.field("file");
      if (!file) continue;
      const std::string text = qv_test::gunzip(file->value);
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        std::vector<std::string> f;
        const std::string line = text.substr(at, end - at);
        for (std::size_t from = 0;;) {
          const std::size_t comma = line.find(',', from);
          f.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        lines.push_back(f.size() == 12 ? f[3] + " " + f[5] + " " + f[6] : "malformed: " + line);
        at = end == std::string::npos ? text.size() : end + 2;
      }
    }
    return lines;
  }
  std::size_t scripts_sent(const std::string& script) const {
    const auto sent = shell.first_arguments_of("send_javascript_to_assistant_webview");
    return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), script));
  }

  qv_test::scan_desktop desk;  // 09:00, the clock and tick count frozen
  std::shared_ptr<qv::activities_manager> activities = std::make_shared<qv::activities_manager>();
  scanner scan{activities};
  qv::pusher push{activities, config::instance()};
};

TEST_F(PauseEndToEnd, NothingIsWrittenOrSentWhilePausedAndOnlyWhatCameAfterIsSentOnceItEnds) {
  cfg.has_identity_changed();
  desk.show(1001, "notepad.exe", "Before 1");
  run_until(60);
  desk.show(1002, "EXCEL.EXE", "Before 2");
  run_until(120);
  push.shove();
  EXPECT_THAT(uploaded_lines(), ElementsAre("Before 1 " + clock(5) + " " + clock(65)));

  // Pause for 15 minutes from the tray at 09:02; the pass at that moment
  // ends the open entry there.
  EXPECT_TRUE(shell.on_tray_command(qv::tray_command::pause_15_minutes));
  EXPECT_EQ(cfg.paused_until.get(), qv::seconds(qv_test::scan_desktop::start_seconds + 1020));
  EXPECT_EQ(qv::tray_status_line(qv::focus_snapshot_of(cfg)), "Paused: 15 min left");
  scan.scan();
  fake.clear_records();
  push.shove();
  EXPECT_THAT(uploaded_lines(), ElementsAre("Before 2 " + clock(65) + " " + clock(120)));
  ASSERT_EQ(fake.request_count(operation::upload_client_event), 1u);
  EXPECT_THAT(
      fake.requests(operation::upload_client_event)[0].body,
      testing::HasSubstr(R"("details":{"item":"pause","option":"15_min"},"event_description":"menu_selected")"));
  fake.clear_records();

  // Fifteen minutes of work on a changing desktop: no line, nothing to send.
  int shown = 0;
  while (t() + 5 < 1020) {
    step();
    if (t() % 60 == 0) {
      ++shown;
      desk.show(2000 + static_cast<DWORD>(shown), "app.exe", "During " + std::to_string(shown));
    }
    if (t() % 180 == 0) push.shove();
    ASSERT_EQ(activities->size(), 0u) << "at " << t();
  }
  EXPECT_EQ(shown, 14);
  EXPECT_EQ(qv::tray_status_line(qv::focus_snapshot_of(cfg)), "Paused: 1 min left");
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  EXPECT_EQ(shell.count("ux_display_alert_message"), 0u);
  EXPECT_EQ(scripts_sent("QVX.client.swapPause(false);"), 0u);

  // 09:17: the pause runs out; the window in front is taken at once, and
  // each change is seen at the next pass.
  step();
  EXPECT_EQ(t(), 1020);
  desk.show(3001, "notepad.exe", "After 1");
  run_until(1080);
  desk.show(3002, "EXCEL.EXE", "After 2");
  run_until(1200);
  push.shove();
  EXPECT_THAT(uploaded_lines(), ElementsAre("During 14 " + clock(1020) + " " + clock(1025),
                                            "After 1 " + clock(1025) + " " + clock(1085)));

  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"),
              ElementsAre(get_text_for_key("alert_message_pause_ended")));
  EXPECT_THAT(shell.first_arguments_of("play_sound"), ElementsAre("Pause.wav"));
  // Sent, or still waiting in the queue at the last step.
  const std::vector<std::string> scripts = drain_events();
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "QVX.client.swapPause(false);"), 1);
}

}  // namespace

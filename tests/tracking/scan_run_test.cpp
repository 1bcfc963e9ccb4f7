// A scan run over a scripted desktop, end to end: several applications, an
// idle period and a blocked application, written out as an activity file
// that zcat reads back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/paths.h"
#include "core/time_point.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/activities_manager.h"
#include "tracking/detail/moving_desktop.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/detail/scanning_settings.h"
#include "tracking/display_state.h"
#include "tracking/focus_manager.h"
#include "tracking/logger.h"
#include "tracking/scanner.h"

namespace {

std::string at(std::int64_t offset) {
  return time_to_api_string(qv::seconds(qv_test::scan_desktop::start_seconds + offset));
}

std::string zcat(const std::string& path) {
  std::string text;
  FILE* pipe = ::popen(("zcat '" + path + "'").c_str(), "r");
  if (!pipe) return text;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), n);
  EXPECT_EQ(::pclose(pipe), 0);
  return text;
}

TEST(ScanRun, AScriptedDesktopBecomesAnActivityFile) {
  qv_test::sandbox box;
  qv_test::allow_scanning();
  auto& ui = qv_test::recording_ui::install();
  {
    FocusManager& focus = FocusManager::instance();
    std::lock_guard lock(focus.mutex);
    focus.state_type = 2;
    focus.block_apps = true;
    focus.block_list = {"solitaire", "example.com"};
  }
  qv_test::scan_desktop desk;
  platform::driver::set_file_version("\\Apps\\notepad.exe", {10, 0, 1, 2}, {10, 0, 1, 2});
  platform::driver::set_file_version("\\Apps\\EXCEL.EXE", {16, 0, 5, 1}, {16, 0, 5, 1});

  auto activities = std::make_shared<qv::activities_manager>();
  scanner s(activities);
  const auto run_until = [&](std::int64_t offset, std::int64_t step, bool input) {
    while (desk.seconds() - qv_test::scan_desktop::start_seconds < offset) {
      desk.wait(step, input);
      s.scan();
    }
  };

  desk.show(1001, "notepad.exe", "Report.txt - Notepad");
  run_until(60, 1, true);
  desk.show(1002, "EXCEL.EXE", "Budget, \"final\".xlsx");
  run_until(120, 1, true);
  run_until(450, 30, false);  // away: noticed at 450 with 330 s idle
  run_until(480, 30, true);   // back, same window: a new entry at once
  desk.show(1003, "Solitaire.exe", "Solitaire");
  run_until(540, 1, true);
  desk.show(1001, "notepad.exe", "Report.txt - Notepad");
  run_until(600, 1, true);
  desk.show(1002, "EXCEL.EXE", "Budget, \"final\".xlsx");
  run_until(601, 1, true);

  logger::write_current_log_to_disk(*activities);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(activities_directory()))
    files.push_back(entry.path().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with(".qvg"));
  EXPECT_EQ(zcat(files[0]), "notepad,10.0.1.2,,Report.txt - Notepad,," + at(1) + "," + at(61) + ",,,,,\r\n" +
                                "EXCEL,16.0.5.1,,\"Budget, \"\"final\"\".xlsx\",," + at(61) + "," + at(150) +
                                ",,,,,\r\n" + "EXCEL,16.0.5.1,,\"Budget, \"\"final\"\".xlsx\",," + at(480) + "," +
                                at(481) + ",,,,,\r\n" + "Solitaire,2.0.0.0,,Solitaire,," + at(481) + "," + at(541) +
                                ",,,,,\r\n" + "notepad,10.0.1.2,,Report.txt - Notepad,," + at(541) + "," + at(601) +
                                ",,,,,\r\n");
  EXPECT_EQ(ui.first_arguments_of("ux_open_url"), std::vector<std::string>{"https://quorvel.app/focus/app/solitaire"});
}

// Many short windows on a desktop that changes between any two window calls
// of the scanner, often several times in one pass, and between passes now
// and then back to the window before. Every window the scanner took for the
// one in front has its own whole line, and the lines leave no time out;
// windows only glimpsed while a start read the desktop are what sampling
// misses. Windows come back only between passes: each question to the
// grabber is about the window in front at that moment, so one back inside a
// single start could lend it a field unnoticed.
TEST(ScanRun, OnADesktopThatNeverKeepsStillEachWindowTakenHasItsOwnWholeLine) {
  qv_test::sandbox box;
  qv_test::allow_scanning_full_addresses();
  config& c = config::instance();
  display_off = false;
  qv_test::recording_ui::install();
  qv_test::scan_desktop clock;
  qv_test::moving_desktop desk;
  auto activities = std::make_shared<qv::activities_manager>();
  scanner s(activities, std::make_unique<qv_test::moving_desktop_grabber>());

  std::mt19937 random(20260302);  // fixed: a failure repeats
  int front = 1;
  int before = 1;
  int next = 1;
  const auto show = [&](int n) {
    before = front;
    front = n;
    desk.front(n);
  };
  desk.front(front);
  desk.set_on_call([&](int, int) {
    if (random() % 20 == 0) show(++next);
  });
  std::vector<std::string> lines;
  const auto pass = [&] {
    clock.wait(1);
    desk.pass([&] { s.scan(); });
    for (std::string& l : activities->take_all()) lines.push_back(std::move(l));
  };
  for (int i = 0; i < 3000; ++i) {
    if (random() % 8 == 0) show(before);
    pass();
  }
  desk.set_on_call(nullptr);
  c.paused_until.set(clock.now() + qv::minutes(10));
  pass();  // writes the last entry

  desk.check_lines(lines, at(1));
  // The run did switch inside passes: many windows were taken, more only
  // glimpsed.
  EXPECT_GT(desk.taken().size(), 1000u);
  EXPECT_GT(desk.read().size(), desk.taken().size() + 500);
}

}  // namespace

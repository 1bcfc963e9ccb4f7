// The client's whole run in this process, where the test can work the
// desktop between the loop's turns: what the scanner finished before the
// loop ended is on disk after the workers ended, and the loop's code is the
// run's.
#include "app/run_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/detail/client_fixture.h"
#include "app/single_instance.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/ui_requests.h"
#include "platform/driver.h"
#include "support/gzip.h"
#include "support/recording_ui.h"
#include "tracking/current_foreground.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/ui.h"
#include "ui/windows/link_handoff.h"
#include "ui/windows/windows_ui.h"

namespace {

namespace driver = platform::driver;
using qv_fake::operation;
using testing::HasSubstr;

class RunClient : public qv_test::client_processes_test {
 protected:
  RunClient() { cfg.scan_interval.set(qv::duration{50'000}); }  // 5 ms
  ~RunClient() override {
    qv::windows_daemon::set_instance_for_tests(nullptr);
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
    qv::ui::set_shell_maker(nullptr);
    qv::install_ui_requests(nullptr);
    qv::install_link_handler(nullptr);
    qv::forget_single_instance_for_tests();
  }

  qv_test::scan_desktop desk;  // the clock and tick count frozen
};

TEST_F(RunClient, WhatTheScannerFinishedIsWrittenOutAfterTheWorkersEndedAndTheLoopsCodeIsTheRunsCode) {
  // Between the loop's turns: notepad, then Excel once the scanner has seen
  // notepad (its entry is finished then), then the quit message with 3 once
  // it has seen Excel. A posted WM_NULL ends each wait at once (the frozen
  // tick count never lets the wait's own time pass).
  int stage = 0;
  bool windows_shell = false;
  // A bound only a failing scanner meets: the loop then ends with 0.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  driver::before_call("MsgWaitForMultipleObjectsEx", [&] {
    const auto* shell = dynamic_cast<qv::windows_ui*>(qv::ui::instance());
    windows_shell = shell != nullptr;
    if (!shell) return;
    const HWND window = shell->_hwnd_assistant;
    if (stage == 0) {
      desk.show(4100, "notepad.exe", "Report.txt - Notepad");
      stage = 1;
    } else if (stage == 1 && qv::current_foreground::title() == "Report.txt - Notepad") {
      desk.wait(90);
      desk.show(4200, "EXCEL.EXE", "Budget.xlsx - Excel");
      stage = 2;
    } else if (stage == 2 && qv::current_foreground::title() == "Budget.xlsx - Excel") {
      PostMessageW(window, WM_QUIT, 3, 0);
      stage = 3;
      return;
    } else if (stage < 3 && std::chrono::steady_clock::now() > give_up) {
      PostMessageW(window, WM_QUIT, 0, 0);
      stage = 4;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PostMessageW(window, WM_NULL, 0, 0);
  });
  const std::vector<const char*> arguments{"C:\\Program Files\\Quorvel\\quorvel.exe"};
  EXPECT_EQ(qv::run_client(static_cast<int>(arguments.size()), arguments.data()), 3);
  EXPECT_EQ(stage, 3);

  // The wiring: the Windows shell was the interface object, and what
  // tracking asks reaches the interface object of the moment.
  EXPECT_TRUE(windows_shell);
  // The daemon and the shell (with its window and icon) went at the run's
  // end, while the platform's objects were all there.
  EXPECT_EQ(qv::windows_daemon::existing(), nullptr);
  EXPECT_TRUE(driver::tray_icons().empty());
  EXPECT_EQ(driver::program_windows(), 0u);
  qv::ui::set_instance_for_tests(std::make_unique<qv_test::recording_ui>());
  auto& recorded = static_cast<qv_test::recording_ui&>(*qv::ui::instance());
  qv::current_ui_requests()->open_url("https://web.example/blocked");
  EXPECT_EQ(recorded.first_arguments_of("ux_open_url"), std::vector<std::string>{"https://web.example/blocked"});

  // Nothing was sent (the first push waits an hour): notepad's entry is in
  // the one file written at shutdown.
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  std::vector<std::string> files;
  for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
    if (path.ends_with(".qvg")) files.push_back(path);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(qv_test::gunzip(qv_test::read_file(files[0])), HasSubstr("Report.txt - Notepad"));

  const std::vector<std::string> lines = qv_test::log_lines();
  EXPECT_EQ(shutdown_out_of_order(lines, "Activity Filename: " + files[0].substr(files[0].rfind('/') + 1)), "");
  // Written once, at shutdown.
  std::size_t writes = 0;
  for (const std::string& line : lines)
    if (line.find("Activity Filename: ") != std::string::npos) ++writes;
  EXPECT_EQ(writes, 1u);
}

}  // namespace

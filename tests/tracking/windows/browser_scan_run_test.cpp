// A scan run over a scripted desktop with a browser in front, end to end
// through the Windows grabber, the built-in browser-support table and the
// accessibility grabber: the page address goes into the activity line, and a
// page on the focus session's block list is replaced by the focus page.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/service_urls.h"
#include "core/time_point.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/activities_manager.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/detail/scanning_settings.h"
#include "tracking/focus_manager.h"
#include "tracking/scanner.h"

namespace {

namespace driver = platform::driver;

std::string at(std::int64_t offset) {
  return time_to_api_string(qv::seconds(qv_test::scan_desktop::start_seconds + offset));
}

TEST(BrowserScanRun, ThePageAddressIsRecordedAndABlockedPageReplaced) {
  qv_test::sandbox box;
  qv_test::allow_scanning_full_addresses();
  config& c = config::instance();
  c.load_default_browser_support();
  qv_test::recording_ui::install();
  FocusManager::instance().resetForTests();
  driver::set_sleep_hook([](DWORD) {});

  qv_test::scan_desktop desk;
  driver::set_file_version("\\Apps\\safari.exe", {17, 4, 1, 0}, {17, 4, 1, 0});
  auto activities = std::make_shared<qv::activities_manager>();
  {
    scanner s(activities);
    const auto run_until = [&](std::int64_t offset) {
      while (desk.seconds() - qv_test::scan_desktop::start_seconds < offset) {
        desk.wait(1);
        s.scan();
      }
    };

    // safari's only path in the built-in table is accessibility.
    HWND browser = desk.show(2001, "safari.exe", "Today - News");
    driver::give_address_bar(browser, "https://news.example/today");
    run_until(30);

    {
      FocusManager& focus = FocusManager::instance();
      std::lock_guard lock(focus.mutex);
      focus.state_type = 1;
      focus.block_list = {"blocked.example"};
    }
    driver::set_address_bar(browser, "https://blocked.example/feed");
    driver::set_window_title(browser, "Feed - Blocked");
    run_until(40);

    desk.show(2002, "notepad.exe", "Notes - Notepad");
    run_until(50);

    const std::string focus_page = blocked_url_page("https://blocked.example/feed");
    const std::wstring wide_focus_page(focus_page.begin(), focus_page.end());
    EXPECT_EQ(driver::address_bar_text(browser), wide_focus_page);
    EXPECT_EQ(driver::navigations(browser), std::vector<std::wstring>{wide_focus_page});
  }
  EXPECT_EQ(driver::live_com_objects(), 0);
  EXPECT_EQ(driver::com_initializations(), 0);
  driver::set_sleep_hook(nullptr);
  FocusManager::instance().resetForTests();

  const std::vector<std::string> lines = activities->take_all();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "safari,17.4.1.0,,Today - News,https://news.example/today," + at(1) + "," + at(31) + ",,,,,\r\n");
  EXPECT_EQ(lines[1],
            "safari,17.4.1.0,,Feed - Blocked,https://blocked.example/feed," + at(31) + "," + at(41) + ",,,,,\r\n");
}

}  // namespace

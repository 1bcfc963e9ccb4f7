// The Windows system helpers against the stand-in: idle time across the tick
// wrap, the folders with long paths, and typing into the browser in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/windows/windows_system.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

class WindowsSystem : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_DEBUG_STATEMENTS | LOG_URL_CAPTURING);
    platform::driver::set_sleep_hook([this](DWORD ms) { sleeps.push_back(ms); });
  }
  bool logged(const std::string& text) { return debug_log::read_all().find(text) != std::string::npos; }

  std::vector<DWORD> sleeps;
};

TEST_F(WindowsSystem, IdleSecondsAreTheTickDifferenceAcrossTheWrap) {
  platform::driver::freeze_tick_count(10'000'000);
  platform::driver::set_last_input_tick(10'000'000 - 1'500);
  EXPECT_DOUBLE_EQ(windows_system::get_idle_seconds(), 1.5);
  EXPECT_TRUE(logged(":16:[windows_system]idle time: 1.500000\n"));

  // The 32-bit counter wrapped 700 ms ago; the last input came 300 ms before.
  platform::driver::freeze_tick_count((1ULL << 32) + 700);
  platform::driver::set_last_input_tick(0xFFFFFFFFu - 299);
  EXPECT_DOUBLE_EQ(windows_system::get_idle_seconds(), 1.0);

  platform::driver::fail("GetLastInputInfo", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(windows_system::get_idle_seconds(), 0.0);
}

TEST_F(WindowsSystem, FoldersComeWithSlashesAndLongPathsAreNotCut) {
  EXPECT_EQ(windows_system::get_temp_directory(), box.root() + "/AppData/Local/Temp/");
  EXPECT_EQ(windows_system::get_executable_directory(), box.root() + "/Program Files/Quorvel");

  platform::driver::answer("GetModuleFileNameW", L"X:\\Apps\\Client\\client.exe");
  EXPECT_EQ(windows_system::get_executable_directory(), "X:/Apps/Client");
  platform::driver::answer("GetModuleFileNameW", L"client.exe");
  EXPECT_EQ(windows_system::get_executable_directory(), "client.exe");

  const std::wstring deep = L"\\" + std::wstring(300, L'd');
  platform::driver::answer("GetModuleFileNameW", deep + L"\\client.exe");
  EXPECT_EQ(windows_system::get_executable_directory(), "/" + std::string(300, 'd'));
  platform::driver::answer("GetTempPathW", deep + L"\\");
  EXPECT_EQ(windows_system::get_temp_directory(), "/" + std::string(300, 'd') + "/");

  platform::driver::fail("GetTempPathW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(windows_system::get_temp_directory(), "");
  platform::driver::fail("GetModuleFileNameW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(windows_system::get_executable_directory(), "");
}

class InjectInput : public WindowsSystem {
 protected:
  void SetUp() override {
    WindowsSystem::SetUp();
    browser = platform::driver::add_window({.pid = 9, .title = "Browser"});
    platform::driver::set_address_bar(browser, "https://blocked.example/page");
    platform::driver::set_foreground_window(browser);
  }
  HWND browser = nullptr;
};

TEST_F(InjectInput, TheReplacementAddressIsTypedAndOpened) {
  windows_system::inject_input("https://quorvel.app/Blocked?x=1");
  EXPECT_EQ(platform::driver::navigations(browser), std::vector<std::wstring>{L"https://quorvel.app/Blocked?x=1"});
  EXPECT_EQ(sleeps, (std::vector<DWORD>{100, 250}));
  EXPECT_TRUE(logged("[windows_system::inject_input()]injecting: https://quorvel.app/Blocked?x=1"));

  // Ctrl+L and the Ctrl tap go one event a call; the text in one call.
  auto batches = platform::driver::sent_input();
  ASSERT_EQ(batches.size(), 6u + 1 + 2);
  EXPECT_EQ(batches[1].events[0].vk, 'L');
  EXPECT_EQ(batches[6].events.front().vk, 'H');
  EXPECT_EQ(batches[7].events[0].vk, VK_RETURN);
}

TEST_F(InjectInput, AnEmptyTextOpensWhatTheBarHolds) {
  windows_system::inject_input("");
  EXPECT_EQ(platform::driver::navigations(browser), std::vector<std::wstring>{L"https://blocked.example/page"});
}

TEST_F(InjectInput, TheTextStopsAtTwoThousandFortyEightEvents) {
  windows_system::inject_input(std::string(600, 'Q'));
  auto batches = platform::driver::sent_input();
  ASSERT_EQ(batches.size(), 9u);
  EXPECT_EQ(batches[6].events.size(), 2048u);  // 512 capitals of four events
  EXPECT_EQ(platform::driver::navigations(browser), std::vector<std::wstring>{std::wstring(512, L'Q')});
}

TEST_F(InjectInput, OnlyShiftIsPressedAndKeylessCharactersGoAsThemselves) {
  platform::driver::set_key(L'@', 0x0651);  // Ctrl+Alt+Q on this layout
  windows_system::inject_input("a@\u00e9");
  // '@' comes out as the bare Q key; 'é' has no key and is sent as the character.
  EXPECT_EQ(platform::driver::navigations(browser), std::vector<std::wstring>{L"aq\u00e9"});
}

TEST_F(InjectInput, AnotherWindowInFrontStopsTheTyping) {
  HWND other = platform::driver::add_window({.pid = 3, .title = "Chat"});
  platform::driver::set_address_bar(other, "");
  // The focus moves during the first wait: nothing is typed, Enter not pressed.
  platform::driver::set_sleep_hook([&](DWORD) { platform::driver::set_foreground_window(other); });
  windows_system::inject_input("https://quorvel.app/Blocked");
  EXPECT_EQ(platform::driver::sent_input().size(), 6u);
  EXPECT_TRUE(platform::driver::navigations(other).empty());
  EXPECT_TRUE(logged("another window is in front; not typing"));

  // The focus moves during the second wait: the text went, Enter does not.
  platform::driver::set_foreground_window(browser);
  int waits = 0;
  platform::driver::set_sleep_hook([&](DWORD) {
    if (++waits == 2) platform::driver::set_foreground_window(other);
  });
  windows_system::inject_input("x");
  EXPECT_EQ(platform::driver::sent_input().size(), 6u + 6 + 1);
  EXPECT_TRUE(platform::driver::navigations(browser).empty());
  EXPECT_TRUE(platform::driver::navigations(other).empty());
  EXPECT_TRUE(logged("another window is in front; not pressing Enter"));
}

}  // namespace

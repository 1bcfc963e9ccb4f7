// The windows of other applications as the window-manager calls see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using DesktopWindows = qv_test::sandboxed_test;

BOOL collect(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

BOOL stop_at_second(HWND window, LPARAM data) {
  auto* seen = reinterpret_cast<std::vector<HWND>*>(data);
  seen->push_back(window);
  return seen->size() < 2;
}

TEST_F(DesktopWindows, ChildWindowsAreWalkedEachBeforeItsChildren) {
  HWND top = platform::driver::add_window({.pid = 1, .title = "Top"});
  HWND a = platform::driver::add_window({.pid = 1, .parent = top});
  HWND a1 = platform::driver::add_window({.pid = 2, .parent = a});
  HWND b = platform::driver::add_window({.pid = 3, .parent = top});
  std::vector<HWND> seen;
  EXPECT_TRUE(EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
  seen.clear();
  EnumChildWindows(top, stop_at_second, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1}));

  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a1, &pid), 0x10000u + 2);
  EXPECT_EQ(pid, 2u);
}

TEST_F(DesktopWindows, AWindowThatDoesNotExistGivesInvalidWindowHandle) {
  HWND gone = platform::driver::add_window({.pid = 5, .title = "Gone"});
  platform::driver::remove_window(gone);
  wchar_t text[16] = {L'x'};
  DWORD pid = 77;
  SetLastError(0);
  EXPECT_EQ(GetWindowThreadProcessId(gone, &pid), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(pid, 77u);
  SetLastError(0);
  EXPECT_EQ(GetWindowTextW(gone, text, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(text[0], L'\0');
  EXPECT_EQ(GetWindow(gone, GW_OWNER), nullptr);
  EXPECT_FALSE(IsWindowEnabled(gone));
  EXPECT_EQ(GetClassNameW(gone, text, 16), 0);
  EXPECT_EQ(SendMessageW(gone, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(DesktopWindows, TitlesClassesAndEditTextsAreCutToTheBuffer) {
  HWND owner = platform::driver::add_window({.pid = 1, .title = "Main window", .enabled = false});
  HWND dialog = platform::driver::add_window({.pid = 1, .title = "Save as", .owner = owner});
  HWND edit =
      platform::driver::add_window({.pid = 1, .title = "http://a.example/", .class_name = "Edit", .parent = owner});
  platform::driver::set_foreground_window(dialog);
  EXPECT_EQ(GetForegroundWindow(), dialog);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
  EXPECT_FALSE(IsWindowEnabled(owner));
  EXPECT_TRUE(IsWindowEnabled(dialog));

  wchar_t text[8];
  EXPECT_EQ(GetWindowTextW(owner, text, 8), 7);
  EXPECT_EQ(std::wstring(text), L"Main wi");
  EXPECT_EQ(GetClassNameW(edit, text, 8), 4);
  EXPECT_EQ(std::wstring(text), L"Edit");
  HWND untitled = platform::driver::add_window({.pid = 1});
  SetLastError(123);
  EXPECT_EQ(GetWindowTextW(untitled, text, 8), 0);
  EXPECT_EQ(GetLastError(), 123u);  // an empty title is no failure

  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 17);
  wchar_t address[64];
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(address)), 17);
  EXPECT_EQ(std::wstring(address), L"http://a.example/");
  EXPECT_EQ(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"https://blocked/")), TRUE);
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 13);
  EXPECT_EQ(platform::driver::window_text(edit), L"https://blocked/");
  auto messages = platform::driver::sent_messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[2].text, L"https://blocked/");
  EXPECT_EQ(messages[3].message, WM_KEYDOWN);
  EXPECT_EQ(messages[3].wparam, WPARAM{VK_RETURN});
}

}  // namespace

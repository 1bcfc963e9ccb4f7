// Synthesized keyboard input, the layout, and the browser's address bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using KeyboardInput = qv_test::sandboxed_test;

INPUT key(WORD vk, DWORD flags = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = flags;
  return input;
}

void press(std::vector<INPUT>& out, WORD vk) {
  out.push_back(key(vk));
  out.push_back(key(vk, KEYEVENTF_KEYUP));
}

TEST_F(KeyboardInput, TheLayoutGivesKeyAndShiftState) {
  EXPECT_EQ(VkKeyScanW(L'a'), 0x0041);
  EXPECT_EQ(VkKeyScanW(L'A'), 0x0141);
  EXPECT_EQ(VkKeyScanW(L':'), 0x01BA);
  EXPECT_EQ(VkKeyScanW(L'/'), 0x00BF);
  EXPECT_EQ(VkKeyScanExW(L'\u00e9', GetKeyboardLayout(0)), -1);  // no key on the US layout
  platform::driver::set_key(L'@', 0x0651);                       // Ctrl+Alt+Q, as some layouts have it
  EXPECT_EQ(VkKeyScanExW(L'@', GetKeyboardLayout(0)), 0x0651);
}

TEST_F(KeyboardInput, InputGoesToTheAddressBarOfTheWindowInFront) {
  HWND browser = platform::driver::add_window({.pid = 7, .title = "Browser"});
  platform::driver::set_address_bar(browser, "https://old.example/");
  platform::driver::set_foreground_window(browser);

  std::vector<INPUT> typing;
  press(typing, 'X');  // before Ctrl+L the page has the focus
  typing.push_back(key(VK_CONTROL));
  press(typing, 'L');
  typing.push_back(key(VK_CONTROL, KEYEVENTF_KEYUP));
  typing.push_back(key(VK_SHIFT));
  press(typing, 'A');
  typing.push_back(key(VK_SHIFT, KEYEVENTF_KEYUP));
  press(typing, 'B');
  press(typing, VK_OEM_PERIOD);
  press(typing, 'C');
  ASSERT_EQ(SendInput(static_cast<UINT>(typing.size()), typing.data(), sizeof(INPUT)), typing.size());
  EXPECT_EQ(platform::driver::address_bar_text(browser), L"Ab.c");
  EXPECT_TRUE(platform::driver::navigations(browser).empty());

  std::vector<INPUT> enter;
  press(enter, VK_RETURN);
  SendInput(2, enter.data(), sizeof(INPUT));
  EXPECT_EQ(platform::driver::navigations(browser), std::vector<std::wstring>{L"Ab.c"});

  auto batches = platform::driver::sent_input();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].target, browser);
  EXPECT_EQ(batches[0].events.size(), typing.size());
}

TEST_F(KeyboardInput, RefusedInputIsLost) {
  std::vector<INPUT> keys;
  press(keys, 'A');
  EXPECT_EQ(SendInput(2, keys.data(), sizeof(INPUT) - 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  platform::driver::fail("SendInput", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(SendInput(2, keys.data(), sizeof(INPUT)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(platform::driver::sent_input().empty());
}

}  // namespace

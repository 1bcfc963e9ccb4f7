// Edit controls of other applications: their text through window messages,
// Enter in a browser's address control, and the failures a search through a
// browser's child windows meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

class EditControl : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    browser = platform::driver::add_window({.pid = 20, .title = "Example - Browser", .class_name = "IEFrame"});
    toolbar = platform::driver::add_window({.pid = 20, .class_name = "ReBarWindow32", .parent = browser});
    address = platform::driver::add_window(
        {.pid = 20, .title = "http://example.com/", .class_name = "Edit", .parent = toolbar});
    search = platform::driver::add_window({.pid = 20, .title = "find", .class_name = "Edit", .parent = browser});
    platform::driver::make_address_control(address);
  }
  std::wstring text_of(HWND window) {
    wchar_t buffer[1024];
    const LRESULT n = SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
    return std::wstring(buffer, static_cast<std::size_t>(n));
  }

  HWND browser, toolbar, address, search;
};

TEST_F(EditControl, EnterInTheAddressControlOpensItsTextAndNowhereElse) {
  EXPECT_EQ(SendMessageW(address, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"https://focus.example/")), TRUE);
  EXPECT_EQ(SendMessageW(address, WM_KEYDOWN, VK_RETURN, 13), 0);
  EXPECT_EQ(SendMessageW(address, WM_KEYDOWN, 'A', 0), 0);  // other keys open nothing
  EXPECT_EQ(SendMessageW(search, WM_KEYDOWN, VK_RETURN, 13), 0);
  EXPECT_EQ(platform::driver::opened_addresses(address), std::vector<std::wstring>{L"https://focus.example/"});
  EXPECT_TRUE(platform::driver::opened_addresses(search).empty());
  EXPECT_EQ(text_of(address), L"https://focus.example/");
  EXPECT_EQ(SendMessageW(address, WM_SETTEXT, 0, 0), TRUE);  // no text empties it
  EXPECT_EQ(SendMessageW(address, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(EditControl, ALongTextIsCutToTheBufferAndLengthsCountUnits) {
  const std::string long_address = "https://example.com/" + std::string(580, 'a');
  platform::driver::set_window_title(address, long_address);
  EXPECT_EQ(SendMessageW(address, WM_GETTEXTLENGTH, 0, 0), 600);
  std::vector<wchar_t> buffer(601, L'#');
  EXPECT_EQ(SendMessageW(address, WM_GETTEXT, 11, reinterpret_cast<LPARAM>(buffer.data())), 10);
  EXPECT_EQ(std::wstring(buffer.data()), L"https://ex");
  EXPECT_EQ(SendMessageW(address, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer.data())), 0);
  EXPECT_EQ(SendMessageW(address, WM_GETTEXT, 601, reinterpret_cast<LPARAM>(buffer.data())), 600);
  platform::driver::set_window_title(address, "caf\xC3\xA9 \xF0\x9F\x98\x80");  // a surrogate pair: two units
  EXPECT_EQ(SendMessageW(address, WM_GETTEXTLENGTH, 0, 0), 7);
}

TEST_F(EditControl, TheSearchThroughChildWindowsMeetsTheInjectedFailures) {
  // The first child, then its siblings, as a search walks them.
  EXPECT_EQ(GetWindow(browser, GW_CHILD), toolbar);
  EXPECT_EQ(GetWindow(toolbar, GW_HWNDNEXT), search);
  EXPECT_EQ(GetWindow(search, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(address, GW_CHILD), nullptr);

  // The second class-name lookup fails, the others answer.
  platform::driver::fail("GetClassNameW", ERROR_ACCESS_DENIED, 1, 1);
  wchar_t name[64];
  EXPECT_EQ(GetClassNameW(toolbar, name, 64), 13);
  SetLastError(0);
  EXPECT_EQ(GetClassNameW(address, name, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetClassNameW(search, name, 64), 4);

  platform::driver::fail("SendMessageW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(SendMessageW(address, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SendMessageW(address, WM_GETTEXTLENGTH, 0, 0), 19);

  // A control that closed during the search.
  platform::driver::remove_window(toolbar);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(address, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x")), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(platform::driver::opened_addresses(address).empty());
}

}  // namespace

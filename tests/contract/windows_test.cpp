// Windows the test makes itself: found by enumeration, their titles cut to
// the buffer, and gone once destroyed.
#include <algorithm>
#include <vector>

#include "contract.h"

namespace {

using ContractWindows = contract::contract_test;

std::vector<HWND> enumerated(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool contains(const std::vector<HWND>& windows, HWND window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

TEST_F(ContractWindows, EnumerationFindsEveryDescendant) {
  HWND top = contract::make_window(L"Quorvel contract window");
  ASSERT_NE(top, nullptr);
  HWND child = contract::make_window(L"child", top);
  HWND grandchild = contract::make_window(L"grandchild", child);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(grandchild, nullptr);

  const std::vector<HWND> below = enumerated(top);
  EXPECT_EQ(below.size(), 2u);
  EXPECT_TRUE(contains(below, child));
  EXPECT_TRUE(contains(below, grandchild));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(top, &pid), 0u);
  EXPECT_EQ(pid, GetCurrentProcessId());

  // Stopping early: the callback's FALSE ends the walk.
  int calls = 0;
  EnumChildWindows(
      top,
      [](HWND, LPARAM data) -> BOOL {
        ++*reinterpret_cast<int*>(data);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&calls));
  EXPECT_EQ(calls, 1);
  contract::destroy_window(top);
}

TEST_F(ContractWindows, ANullParentWalksTheTopLevelWindows) {
  CONTRACT_WINE_DIFFERS("Wine's EnumChildWindows(NULL) walks nothing; Windows documents it as EnumWindows");
  HWND top = contract::make_window(L"Quorvel contract window");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(contains(enumerated(nullptr), top));
  contract::destroy_window(top);
}

TEST_F(ContractWindows, TitlesAreCutToTheBufferWithAZero) {
  const std::wstring title = L"Quorvel contract title";
  HWND window = contract::make_window(title);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindowTextLengthW(window), static_cast<int>(title.size()));

  wchar_t whole[64];
  EXPECT_EQ(GetWindowTextW(window, whole, 64), static_cast<int>(title.size()));
  EXPECT_EQ(std::wstring(whole), title);
  wchar_t cut[8];
  std::fill_n(cut, 8, L'#');
  EXPECT_EQ(GetWindowTextW(window, cut, 8), 7);
  EXPECT_EQ(std::wstring(cut), title.substr(0, 7));

  wchar_t class_name[64];
  EXPECT_GT(GetClassNameW(window, class_name, 64), 0);

  // An untitled window answers 0 and leaves the last error alone.
  HWND untitled = contract::make_window(L"");
  ASSERT_NE(untitled, nullptr);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetWindowTextW(untitled, whole, 64), 0);
  EXPECT_EQ(whole[0], L'\0');
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  contract::destroy_window(untitled);
  contract::destroy_window(window);
}

TEST_F(ContractWindows, ADestroyedWindowIsNoWindow) {
  HWND window = contract::make_window(L"Quorvel short-lived");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  contract::destroy_window(window);
  EXPECT_FALSE(IsWindow(window));
  wchar_t text[16] = L"unchanged";
  SetLastError(0);
  EXPECT_EQ(GetWindowTextW(window, text, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  DWORD pid = 12345;
  SetLastError(0);
  EXPECT_EQ(GetWindowThreadProcessId(window, &pid), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(contains(enumerated(nullptr), window));
}

}  // namespace

// The program's own windows: in the same table as other applications'
// windows, made and destroyed with the system's messages, shown, minimised
// and restored by the user, activated and brought to the front.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using ProgramWindows = qv_test::sandboxed_test;
using qv_test::window_log;

BOOL collect(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::vector<WPARAM> activations(HWND window) {
  std::vector<WPARAM> states;
  for (const auto& m : window_log().of(window, WM_ACTIVATE)) states.push_back(LOWORD(m.wparam));
  return states;
}

TEST_F(ProgramWindows, TheProgramsWindowIsInTheWindowTableAndComesToTheFront) {
  HWND notepad = platform::driver::add_window({.pid = 300, .title = "Notes - Notepad", .class_name = "Notepad"});
  platform::driver::set_foreground_window(notepad);
  HWND window = qv_test::make_recording_window(L"Quorvel");
  ASSERT_NE(window, nullptr);

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(window, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  std::vector<HWND> all;
  EnumChildWindows(nullptr, collect, reinterpret_cast<LPARAM>(&all));
  EXPECT_EQ(all, (std::vector<HWND>{notepad, window}));
  wchar_t text[32];
  EXPECT_EQ(GetClassNameW(window, text, 32), 11);
  EXPECT_EQ(std::wstring(text), L"QvRecording");
  EXPECT_EQ(GetWindowTextW(window, text, 32), 7);

  // Shown while another application is in front, it stays behind.
  ShowWindow(window, SW_SHOW);
  EXPECT_EQ(GetForegroundWindow(), notepad);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_TRUE(SetForegroundWindow(window));
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_EQ(GetActiveWindow(), window);
  EXPECT_EQ(activations(window), (std::vector<WPARAM>{WA_ACTIVE}));

  // The user clicks the other application: the program hears of it through
  // its queue and has no active window any more.
  platform::driver::set_foreground_window(notepad);
  EXPECT_EQ(activations(window), (std::vector<WPARAM>{WA_ACTIVE}));
  platform::driver::pump_messages();
  EXPECT_EQ(activations(window), (std::vector<WPARAM>{WA_ACTIVE, WA_INACTIVE}));
  EXPECT_EQ(GetActiveWindow(), nullptr);

  platform::driver::fail("SetForegroundWindow", 0, 1);
  EXPECT_FALSE(SetForegroundWindow(window));
  EXPECT_EQ(GetForegroundWindow(), notepad);
}

TEST_F(ProgramWindows, MakingAndDestroyingSendTheSystemsMessagesInOrder) {
  HWND owner = qv_test::make_recording_window(L"Owner");
  HWND owned = qv_test::make_recording_window(L"Owned", WS_POPUP, owner);
  HWND child = qv_test::make_recording_window(L"Child", WS_CHILD | WS_VISIBLE, owner);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), owner);
  EXPECT_EQ(GetAncestor(owned, GA_ROOTOWNER), owner);
  EXPECT_EQ(GetAncestor(owner, GA_PARENT), GetDesktopWindow());
  const auto made = window_log().numbers(child);
  EXPECT_EQ(std::vector<UINT>(made.begin(), made.begin() + 2), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  ASSERT_EQ(SetTimer(owner, 1, 100, nullptr), 1u);
  PostMessageW(owner, WM_USER, 0, 0);

  window_log().clear();
  EXPECT_TRUE(DestroyWindow(owner));
  // Owned windows first; then WM_DESTROY parent first, WM_NCDESTROY child first.
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& r : window_log().all())
    if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) order.push_back({r.window, r.message});
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                       {owned, WM_NCDESTROY},
                                                       {owner, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {owner, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(platform::driver::program_windows(), 0u);
  // Its timer and its posted message went with it.
  platform::driver::advance_tick_count(1'000);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  EXPECT_FALSE(DestroyWindow(owner));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(ProgramWindows, TheUserMinimisesRestoresAndClosesThroughTheTitleBar) {
  HWND notepad = platform::driver::add_window({.pid = 300, .title = "Notepad"});
  platform::driver::set_foreground_window(notepad);
  HWND window = qv_test::make_recording_window(L"Quorvel");
  SetWindowPos(window, HWND_TOPMOST, 200, 150, 500, 400, SWP_SHOWWINDOW);
  SetForegroundWindow(window);
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.bottom, 550);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  GetClientRect(window, &rect);
  EXPECT_EQ(rect.right, 500 - 16);
  EXPECT_EQ(rect.bottom, 400 - 31 - 8);

  EXPECT_TRUE(platform::driver::minimize_window(window));
  platform::driver::pump_messages();
  EXPECT_TRUE(IsIconic(window));
  EXPECT_TRUE(IsWindowVisible(window));
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, -32000);
  EXPECT_EQ(GetForegroundWindow(), notepad) << "the window in front before comes back";
  EXPECT_EQ(window_log().of(window, WM_SIZE).back().wparam, SIZE_MINIMIZED);

  EXPECT_TRUE(platform::driver::restore_window(window));
  platform::driver::pump_messages();
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(GetForegroundWindow(), window);
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 200);

  ShowWindow(window, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetForegroundWindow(), notepad);

  EXPECT_TRUE(platform::driver::close_window(window));
  platform::driver::pump_messages();
  EXPECT_FALSE(IsWindow(window)) << "the default procedure destroys a closed window";
  EXPECT_FALSE(platform::driver::close_window(notepad)) << "not the program's";
}

TEST_F(ProgramWindows, WindowLongsKeepTheirValuesAndRefuseUnknownIndexes) {
  HWND window = qv_test::make_recording_window();
  SetLastError(0);
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 99), 1234);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 99);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  SetWindowLongPtrW(window, GWL_STYLE, style | WS_CLIPCHILDREN);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CLIPCHILDREN);
  EXPECT_EQ(GetWindowLongPtrW(window, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), &qv_test::recording_procedure);

  HWND other = platform::driver::add_window({.pid = 300, .title = "Other"});
  EXPECT_EQ(SetWindowLongPtrW(other, GWLP_USERDATA, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace

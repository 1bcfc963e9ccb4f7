// The notification area: an icon's life through the shell's calls and a
// taskbar restart, the user's mouse on it, and balloons.
#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/resource_registry.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Tray = qv_test::sandboxed_test;
using qv_test::window_log;

constexpr UINT tray_notify = 42060;
constexpr UINT icon_id = 102;

struct icon_record : NOTIFYICONDATAW {
  explicit icon_record(HWND window, UINT flags = 0) : NOTIFYICONDATAW{} {
    cbSize = sizeof(NOTIFYICONDATAW);
    hWnd = window;
    uID = icon_id;
    uFlags = flags;
    uCallbackMessage = tray_notify;
  }
};

HWND tray_window() {
  platform::resources::add_icon(108, {});
  platform::resources::add_icon(129, {});
  return qv_test::make_recording_window(L"Assistant", WS_POPUP);
}

BOOL add_icon(HWND window) {
  icon_record record(window, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  record.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(108));
  std::wcscpy(record.szTip, L"Quorvel");
  const BOOL added = Shell_NotifyIconW(NIM_ADD, &record);
  DestroyIcon(record.hIcon);
  return added;
}

// The callback messages the window got: (wparam, lparam).
std::vector<std::pair<WPARAM, LPARAM>> callbacks(HWND window) {
  std::vector<std::pair<WPARAM, LPARAM>> out;
  for (const auto& m : window_log().of(window, tray_notify)) out.push_back({m.wparam, m.lparam});
  return out;
}

TEST_F(Tray, AnIconLivesThroughTheShellsCallsAndIsAddedAgainAfterATaskbarRestart) {
  HWND window = tray_window();
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  EXPECT_EQ(RegisterWindowMessageW(L"taskbarcreated"), taskbar_created);
  EXPECT_GE(taskbar_created, 0xC000u);

  icon_record missing(window, NIF_TIP);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &missing)) << "not added yet";
  ASSERT_TRUE(add_icon(window));
  EXPECT_FALSE(add_icon(window)) << "already there";
  auto icon = platform::driver::tray_icon_of(window, icon_id);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->icon, 108) << "the shell keeps its copy of the destroyed handle";
  EXPECT_EQ(icon->tooltip, L"Quorvel");
  EXPECT_EQ(icon->callback_message, tray_notify);

  icon_record change(window, NIF_ICON | NIF_STATE);
  change.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(129));
  change.dwState = NIS_HIDDEN;
  change.dwStateMask = NIS_HIDDEN;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
  change.hIcon = nullptr;  // a resource that did not load
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &change));
  icon = platform::driver::tray_icon_of(window, icon_id);
  EXPECT_EQ(icon->icon, 129);
  EXPECT_TRUE(icon->hidden);
  icon_record wrong_size(window, NIF_TIP);
  wrong_size.cbSize = 0;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &wrong_size));

  // Explorer restarts: the icon is gone, and the window hears of the new taskbar.
  platform::driver::restart_taskbar();
  EXPECT_TRUE(platform::driver::tray_icons().empty());
  platform::driver::pump_messages();
  EXPECT_EQ(window_log().of(window, taskbar_created).size(), 1u);
  EXPECT_TRUE(add_icon(window));
  icon_record remove(window);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &remove));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &remove));

  // Without a running taskbar every call fails; the client's retry finds it later.
  platform::driver::stop_taskbar();
  EXPECT_FALSE(add_icon(window));
  platform::driver::restart_taskbar();
  EXPECT_TRUE(add_icon(window));
}

TEST_F(Tray, AnElevatedProgramHearsOfTheNewTaskbarOnlyThroughItsMessageFilter) {
  platform::driver::set_token(platform::driver::token_elevation::full, true);
  HWND deaf = tray_window();
  HWND listening = qv_test::make_recording_window(L"Listening", WS_POPUP);
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  CHANGEFILTERSTRUCT status{sizeof status, 99};
  EXPECT_TRUE(ChangeWindowMessageFilterEx(listening, taskbar_created, MSGFLT_ALLOW, &status));
  EXPECT_EQ(status.ExtStatus, MSGFLTINFO_NONE);
  platform::driver::restart_taskbar();
  platform::driver::pump_messages();
  EXPECT_TRUE(window_log().of(deaf, taskbar_created).empty());
  EXPECT_EQ(window_log().of(listening, taskbar_created).size(), 1u);

  EXPECT_TRUE(ChangeWindowMessageFilter(taskbar_created, MSGFLT_ADD));  // the whole process
  platform::driver::restart_taskbar();
  platform::driver::pump_messages();
  EXPECT_EQ(window_log().of(deaf, taskbar_created).size(), 1u);
}

TEST_F(Tray, TheUsersMouseReachesTheWindowAsTheIconsCallbackMessage) {
  HWND window = tray_window();
  HWND notepad = platform::driver::add_window({.pid = 300, .title = "Notepad"});
  platform::driver::set_foreground_window(notepad);
  ASSERT_TRUE(add_icon(window));

  // Before version 4: wparam the id, lparam the mouse message.
  EXPECT_TRUE(platform::driver::hover_tray_icon(window, icon_id));
  EXPECT_EQ(GetForegroundWindow(), notepad) << "hovering changes nothing in front";
  EXPECT_TRUE(platform::driver::click_tray_icon(window, icon_id, platform::driver::mouse_button::right));
  EXPECT_NE(GetForegroundWindow(), notepad) << "the click went to the taskbar";
  wchar_t class_name[32];
  GetClassNameW(GetForegroundWindow(), class_name, 32);
  EXPECT_EQ(std::wstring(class_name), L"Shell_TrayWnd");
  EXPECT_TRUE(callbacks(window).empty()) << "they wait in the window's queue";
  platform::driver::pump_messages();
  EXPECT_EQ(callbacks(window), (std::vector<std::pair<WPARAM, LPARAM>>{
                                   {icon_id, WM_MOUSEMOVE}, {icon_id, WM_RBUTTONDOWN}, {icon_id, WM_RBUTTONUP}}));

  // Version 4: lparam the event and the id, wparam the pointer.
  icon_record version(window);
  version.uVersion = NOTIFYICON_VERSION_4;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &version));
  window_log().clear();
  platform::driver::double_click_tray_icon(window, icon_id);
  platform::driver::pump_messages();
  POINT pointer{};
  GetCursorPos(&pointer);
  std::vector<UINT> events;
  for (const auto& [wparam, lparam] : callbacks(window)) {
    events.push_back(LOWORD(lparam));
    EXPECT_EQ(HIWORD(lparam), icon_id);
    EXPECT_EQ(wparam, MAKEWPARAM(static_cast<WORD>(pointer.x), static_cast<WORD>(pointer.y)));
  }
  EXPECT_EQ(events,
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT}));

  // An icon whose window went without deleting it vanishes under the pointer.
  DestroyWindow(window);
  ASSERT_TRUE(platform::driver::tray_icon_of(window, icon_id));
  EXPECT_FALSE(platform::driver::tray_icon_of(window, icon_id)->window_alive);
  EXPECT_TRUE(platform::driver::hover_tray_icon(window, icon_id));
  EXPECT_FALSE(platform::driver::tray_icon_of(window, icon_id));
  EXPECT_FALSE(platform::driver::click_tray_icon(window, icon_id));
}

TEST_F(Tray, BalloonsAreShownAndClickedOnce) {
  HWND window = tray_window();
  ASSERT_TRUE(add_icon(window));
  EXPECT_FALSE(platform::driver::click_balloon(window, icon_id)) << "none shown";

  icon_record balloon(window, NIF_INFO | NIF_ICON | NIF_MESSAGE);
  std::wcscpy(balloon.szInfo, L"Your focus session ends in 5 minutes");
  std::wcscpy(balloon.szInfoTitle, L"Quorvel Alert");
  balloon.dwInfoFlags = NIIF_USER | NIIF_NOSOUND;
  balloon.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(108), IMAGE_ICON, 0, 0, 0));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &balloon)) << "the icon is there: no balloon";
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
  DestroyIcon(balloon.hIcon);
  const auto shown = platform::driver::balloons();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, L"Quorvel Alert");
  EXPECT_EQ(shown[0].text, L"Your focus session ends in 5 minutes");
  EXPECT_EQ(shown[0].icon, 108);
  EXPECT_FALSE(shown[0].system_sound);

  EXPECT_TRUE(platform::driver::click_balloon(window, icon_id));
  EXPECT_FALSE(platform::driver::click_balloon(window, icon_id)) << "a clicked balloon is gone";
  platform::driver::pump_messages();
  EXPECT_EQ(callbacks(window), (std::vector<std::pair<WPARAM, LPARAM>>{{icon_id, NIN_BALLOONUSERCLICK}}));
  EXPECT_EQ(platform::driver::live_icons(), 0u);
}

}  // namespace

// Pop-up menus: what a test reads of a menu as built, the user's pick as
// TrackPopupMenu returns or posts it, the items that cannot be picked, and
// menus destroyed with their submenus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Menus = qv_test::sandboxed_test;
using platform::driver::menu_choice;

// Status (greyed), a separator, a "Pause" submenu, "Stop" greyed, a checked
// item, a greyed "Help" submenu and "Quit".
HMENU build_menu() {
  HMENU pause = CreatePopupMenu();
  AppendMenuW(pause, MF_STRING, 40003, L"For 15 minutes");
  AppendMenuW(pause, MF_STRING, 40004, L"For 1 hour");
  HMENU help = CreatePopupMenu();
  AppendMenuW(help, MF_STRING, 40012, L"Help Center");
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"Logging since 9:00");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(pause), L"Pause");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 40032, L"Stop Focus Session");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 40034, L"Strict Focus");
  AppendMenuW(menu, MF_STRING | MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(help), L"Help");
  AppendMenuW(menu, MF_STRING, 40002, L"Quit");
  return menu;
}

TEST_F(Menus, AMenuReadsAsBuiltAndGoesWithItsSubmenus) {
  HMENU menu = build_menu();
  const auto items = platform::driver::menu_items(menu);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_TRUE(items[0].grayed);
  EXPECT_EQ(items[0].text, L"Logging since 9:00");
  EXPECT_TRUE(items[1].separator);
  EXPECT_TRUE(items[2].popup);
  ASSERT_EQ(items[2].submenu.size(), 2u);
  EXPECT_EQ(items[2].submenu[1].id, 40004u);
  EXPECT_TRUE(items[4].checked);
  EXPECT_EQ(platform::driver::live_menus(), 3u);
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_EQ(platform::driver::live_menus(), 0u);
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, L"x"));
}

TEST_F(Menus, TheUsersPickIsReturnedOrPostedAndGreyedItemsCannotBePicked) {
  HWND owner = qv_test::make_recording_window(L"Assistant", WS_POPUP);
  HMENU menu = build_menu();
  SetForegroundWindow(owner);
  platform::driver::choose_menu_item({.path = {"Pause", "For 1 hour"}});
  platform::driver::choose_menu_item({.command = 40002});
  platform::driver::choose_menu_item({.path = {"Stop Focus Session"}});
  platform::driver::choose_menu_item({.path = {"Help", "Help Center"}});
  platform::driver::choose_menu_item({.path = {"Pause"}});
  platform::driver::choose_menu_item({});

  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 1800, 1050, 0, owner, nullptr), 40004);
  // Without TPM_RETURNCMD the pick comes to the owner as WM_COMMAND, after the call.
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 1800, 1050, 0, owner, nullptr));
  EXPECT_TRUE(qv_test::window_log().of(owner, WM_COMMAND).empty());
  platform::driver::pump_messages();
  const auto commands = qv_test::window_log().of(owner, WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wparam), 40002);
  for (int refused = 0; refused < 4; ++refused)
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);

  const auto shown = platform::driver::shown_menus();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].owner, owner);
  EXPECT_TRUE(shown[0].owner_in_front);
  EXPECT_EQ(shown[0].at.x, 1800);
  EXPECT_EQ(shown[0].items.size(), 7u);
  EXPECT_EQ(shown[2].refused, "\"Stop Focus Session\" is greyed");
  EXPECT_EQ(shown[3].refused, "\"Help\" is greyed");
  EXPECT_EQ(shown[4].refused, "\"Pause\" opens a submenu");
  EXPECT_EQ(shown[5].refused, "");  // closed without a pick
  EXPECT_EQ(shown[5].chosen, 0u);

  // With nothing queued the handler is the user, and sees the menu first.
  std::size_t items_seen = 0;
  platform::driver::set_menu_handler([&](const platform::driver::shown_menu& open) {
    items_seen = open.items.size();
    return menu_choice{.command = 40003};
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 40003);
  EXPECT_EQ(items_seen, 7u);
  DestroyMenu(menu);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

}  // namespace

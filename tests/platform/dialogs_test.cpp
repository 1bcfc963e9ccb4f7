// Dialogs made from the program's registered templates: the dialog
// procedure's messages, the controls, the user's clicks and the dialog
// manager's keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/driver.h"
#include "platform/resource_registry.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Dialogs = qv_test::sandboxed_test;

constexpr WORD dialog_id = 118;
constexpr int button_ok = 1;
constexpr int check_box = 1063;
constexpr int radio_first = 1232;
constexpr int radio_second = 1233;
constexpr int edit = 1009;

struct seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<seen>& dialog_messages() {
  static std::vector<seen> messages;
  return messages;
}

INT_PTR recording_dialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_messages().push_back({message, wparam, lparam});
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    return TRUE;
  }
  return FALSE;
}

std::vector<seen> of(UINT message) {
  std::vector<seen> out;
  for (const auto& m : dialog_messages())
    if (m.message == message) out.push_back(m);
  return out;
}

void register_template(DWORD style) {
  using platform::resources::dialog_control;
  platform::resources::add_dialog(
      dialog_id,
      {.style = style | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
       .width = 200,
       .height = 100,
       .caption = "Quorvel Troubleshooting",
       .font = "MS Shell Dlg",
       .controls = {
           {"Static", -1, "Customer Support Information:", WS_VISIBLE, 0, 7, 8, 160, 9},
           {"Edit", edit, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_READONLY, 0, 7, 20, 180, 12},
           {"Button", radio_first, "Open the Assistant", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7,
            40, 120, 10},
           {"Button", radio_second, "Open the menu", WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 7, 52, 120, 10},
           {"Button", check_box, "Errors (Default)", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, 7, 64, 80,
            10},
           {"Button", button_ok, "Send Debug Log", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, 80, 70, 14},
       }});
}

TEST_F(Dialogs, ADialogComesFromItsTemplateWithItsControls) {
  register_template(0);
  dialog_messages().clear();
  HWND dialog =
      CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog_id), nullptr, recording_dialog, 0x5150);
  ASSERT_NE(dialog, nullptr);
  wchar_t text[64];
  GetWindowTextW(dialog, text, 64);
  EXPECT_EQ(std::wstring(text), L"Quorvel Troubleshooting");
  GetClassNameW(dialog, text, 64);
  EXPECT_EQ(std::wstring(text), L"#32770");
  EXPECT_FALSE(IsWindowVisible(dialog)) << "the template has no WS_VISIBLE";
  EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_USERDATA), 0x5150);
  // The font comes before WM_INITDIALOG, which names the first tab stop.
  ASSERT_GE(dialog_messages().size(), 2u);
  ASSERT_EQ(of(WM_INITDIALOG).size(), 1u);
  std::size_t font_at = 0, init_at = 0;
  for (std::size_t i = 0; i < dialog_messages().size(); ++i) {
    if (dialog_messages()[i].message == WM_SETFONT) font_at = i + 1;
    if (dialog_messages()[i].message == WM_INITDIALOG) init_at = i + 1;
  }
  EXPECT_TRUE(font_at && font_at < init_at);
  EXPECT_EQ(reinterpret_cast<HWND>(of(WM_INITDIALOG)[0].wparam), GetDlgItem(dialog, edit));
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, edit)) << "the procedure answered TRUE";

  // Controls by id, with their texts; dialog units become pixels (6 x 13).
  EXPECT_EQ(GetDlgItemTextW(dialog, radio_second, text, 64), 13u);
  EXPECT_EQ(std::wstring(text), L"Open the menu");
  EXPECT_TRUE(SetDlgItemTextW(dialog, edit, L"support text"));
  EXPECT_EQ(platform::driver::window_text(GetDlgItem(dialog, edit)), L"support text");
  EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  SendDlgItemMessageW(dialog, check_box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendDlgItemMessageW(dialog, check_box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, check_box), BST_CHECKED);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 4242, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  RECT rect{};
  GetClientRect(dialog, &rect);
  EXPECT_EQ(rect.right, 300);
  EXPECT_EQ(rect.bottom, 162);
  GetWindowRect(dialog, &rect);
  EXPECT_EQ(rect.left, (1920 - 306) / 2) << "DS_CENTER, in the work area";

  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, recording_dialog, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Dialogs, TheUsersClicksChangeTheButtonsAndReachTheDialog) {
  register_template(WS_VISIBLE);
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(dialog_id), nullptr, recording_dialog, 0);
  ASSERT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(CheckRadioButton(dialog, radio_first, radio_second, radio_first));
  EXPECT_EQ(IsDlgButtonChecked(dialog, radio_first), BST_CHECKED);
  dialog_messages().clear();

  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, radio_second)));
  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, check_box)));
  platform::driver::pump_messages();
  EXPECT_EQ(IsDlgButtonChecked(dialog, radio_first), BST_UNCHECKED) << "one radio button of a group";
  EXPECT_EQ(IsDlgButtonChecked(dialog, radio_second), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, check_box), BST_CHECKED);
  const auto commands = of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].wparam, MAKEWPARAM(radio_second, BN_CLICKED));
  EXPECT_EQ(reinterpret_cast<HWND>(commands[1].lparam), GetDlgItem(dialog, check_box));

  // A greyed control cannot be clicked.
  EnableWindow(GetDlgItem(dialog, button_ok), FALSE);
  EXPECT_FALSE(platform::driver::click_control(GetDlgItem(dialog, button_ok)));

  // EndDialog only hides a modeless dialog; it keeps its controls' state.
  EXPECT_TRUE(EndDialog(dialog, 0));
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_FALSE(platform::driver::click_control(GetDlgItem(dialog, check_box))) << "a hidden dialog";
  EXPECT_EQ(IsDlgButtonChecked(dialog, check_box), BST_CHECKED);
}

TEST_F(Dialogs, TheDialogManagerMovesTheFocusWithTabAndPressesTheDefaultButtonOnEnter) {
  register_template(WS_VISIBLE);
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(dialog_id), nullptr, recording_dialog, 0);
  SetForegroundWindow(dialog);
  dialog_messages().clear();
  // The client's loop: the dialog's messages go through IsDialogMessageW.
  auto loop = [&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
  };
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, edit));
  ASSERT_TRUE(platform::driver::press_key(VK_TAB));
  loop();
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, radio_first));
  platform::driver::press_key(VK_TAB);
  platform::driver::press_key(VK_TAB);
  loop();
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, button_ok));
  platform::driver::press_key(VK_TAB);
  loop();
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, edit)) << "round again";

  platform::driver::press_key(VK_RETURN);
  platform::driver::press_key(VK_ESCAPE);
  loop();
  const auto commands = of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(LOWORD(commands[0].wparam), button_ok);
  EXPECT_EQ(LOWORD(commands[1].wparam), IDCANCEL);
}

TEST_F(Dialogs, EnterPressesThePushButtonThatHasTheFocus) {
  constexpr WORD buttons_id = 119;
  constexpr int send_log = 1041, copy = 1039;
  platform::resources::add_dialog(
      buttons_id, {.style = WS_VISIBLE | WS_POPUP | WS_CAPTION,
                   .width = 200,
                   .height = 60,
                   .controls = {
                       {"Edit", edit, "", WS_VISIBLE | WS_TABSTOP | ES_READONLY, 0, 7, 7, 180, 12},
                       {"Button", send_log, "Send Debug Log", WS_VISIBLE | WS_TABSTOP, 0, 7, 30, 78, 14},
                       {"Button", copy, "Copy to Clipboard", WS_VISIBLE | WS_TABSTOP, 0, 100, 30, 78, 14},
                   }});
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(buttons_id), nullptr, recording_dialog, 0);
  ASSERT_NE(dialog, nullptr);
  SetForegroundWindow(dialog);
  auto press = [&](WORD key) {
    dialog_messages().clear();
    platform::driver::press_key(key);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
    const auto commands = of(WM_COMMAND);
    return commands.size() == 1 ? static_cast<int>(LOWORD(commands[0].wparam)) : -1;
  };
  EXPECT_EQ(press(VK_RETURN), IDOK) << "no default button, the focus on the edit";
  press(VK_TAB);
  EXPECT_EQ(press(VK_RETURN), send_log);
  press(VK_TAB);
  EXPECT_EQ(press(VK_RETURN), copy);
}

constexpr WORD panel_id = 124;
constexpr int panel_icon = 311, marquee = 315, link = 316, install = 318, not_now = 319;

INT_PTR panel_dialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_messages().push_back({message, wparam, lparam});
  if (message == WM_SETCURSOR && reinterpret_cast<HWND>(wparam) == GetDlgItem(dialog, link)) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

TEST_F(Dialogs, TheProgressBarIconsNotifyingStaticsCursorsAndTheDefaultIdWorkAsThePanelUsesThem) {
  using platform::resources::dialog_control;
  platform::resources::add_dialog(
      panel_id,
      {.style = WS_VISIBLE | WS_POPUP | WS_CAPTION,
       .width = 377,
       .height = 435,
       .controls = {
           {"Static", panel_icon, "", WS_VISIBLE | SS_ICON | SS_CENTERIMAGE | SS_REALSIZEIMAGE, 0, 7, 7, 24, 24},
           {"msctls_progress32", marquee, "", WS_VISIBLE | PBS_MARQUEE, 0, 7, 40, 200, 8},
           {"Static", link, "Download and install it manually", WS_VISIBLE | SS_NOTIFY, 0, 7, 60, 150, 9},
           {"Button", install, "Install now", WS_VISIBLE | WS_TABSTOP, 0, 200, 400, 80, 14},
           {"Button", not_now, "Not now", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 290, 400, 80, 14},
       }});
  // The progress bar's class is the common controls': unknown until registered.
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(panel_id), nullptr, panel_dialog, 0), nullptr);
  INITCOMMONCONTROLSEX common{sizeof common, ICC_PROGRESS_CLASS};
  ASSERT_TRUE(InitCommonControlsEx(&common));
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(panel_id), nullptr, panel_dialog, 0);
  ASSERT_NE(dialog, nullptr);

  HWND icon_control = GetDlgItem(dialog, panel_icon);
  HICON error_icon = LoadIconW(nullptr, IDI_ERROR);
  EXPECT_EQ(SendMessageW(icon_control, STM_SETICON, reinterpret_cast<WPARAM>(error_icon), 0), 0);
  EXPECT_EQ(SendMessageW(icon_control, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(error_icon));
  HWND bar = GetDlgItem(dialog, marquee);
  EXPECT_EQ(platform::driver::marquee_running(bar), false);
  EXPECT_TRUE(SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0));
  EXPECT_EQ(platform::driver::marquee_running(bar), true);

  // The user clicks the link and moves the pointer over it, then off it.
  dialog_messages().clear();
  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, link)));
  platform::driver::pump_messages();
  auto commands = of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, MAKEWPARAM(link, STN_CLICKED));
  ASSERT_TRUE(platform::driver::point_over(GetDlgItem(dialog, link)));
  platform::driver::pump_messages();
  EXPECT_EQ(platform::driver::current_cursor(), 32649);  // IDC_HAND
  ASSERT_TRUE(platform::driver::point_over(GetDlgItem(dialog, install)));
  platform::driver::pump_messages();
  EXPECT_EQ(platform::driver::current_cursor(), 32512);  // IDC_ARROW

  // DM_SETDEFID moves Enter to another button; BM_SETSTYLE gives it the look.
  SendMessageW(dialog, DM_SETDEFID, install, 0);
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), static_cast<LRESULT>(MAKELONG(install, DC_HASDEFID)));
  SendMessageW(GetDlgItem(dialog, install), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SendMessageW(GetDlgItem(dialog, not_now), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dialog, install), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dialog, not_now), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  SetForegroundWindow(dialog);
  dialog_messages().clear();
  platform::driver::press_key(VK_RETURN);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
  commands = of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wparam), install);
}

}  // namespace

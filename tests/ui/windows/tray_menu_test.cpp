// The tray menu and the icon's clicks: the menu built from the model for a
// signed-in, a signed-out and a strict user; the buttons as the setting
// assigns them; the toggle; the shell's own commands with their client
// events, read by the command's low word; and Log Out carried out once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/service_urls.h"
#include "core/utf.h"
#include "network/client_events.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/tray_menu.h"
#include "ui/windows/detail/menu_text.h"
#include "ui/windows/detail/shell_fixture.h"

namespace {

using platform::driver::mouse_button;
using qv_fake::operation;
using testing::ElementsAre;
using testing::HasSubstr;

class TrayMenu : public qv_test::pumped_shell_test {
 protected:
  TrayMenu() {
    // Events an earlier test of this process left.
    client_events::send_pending();
    fake.clear_records();
  }

  void click(mouse_button button) {
    ASSERT_TRUE(platform::driver::click_tray_icon(window(), 102, button));
    platform::driver::pump_messages();
  }
  std::vector<std::string> opened_menu() {
    const auto menus = platform::driver::shown_menus();
    if (menus.empty()) return {};
    EXPECT_EQ(menus.back().owner, window());
    EXPECT_TRUE(menus.back().owner_in_front);
    EXPECT_EQ(menus.back().flags, TPM_RIGHTBUTTON);
    return qv_test::menu_text(menus.back().items);
  }
  void command(WPARAM wparam) {
    PostMessageW(window(), WM_COMMAND, wparam, 0);
    platform::driver::pump_messages();
  }
  // A strict session the service reported, 30 minutes long, 10 in.
  void strict_session() {
    cfg.strict_focus.set(true);
    QVCore::Network::API::UserGlobalState ugs;
    ugs.state_type = 2;
    ugs.strict_focus = true;
    const auto now_s = static_cast<int>(qv::now() / 10'000'000);
    ugs.start_time_epoch = now_s - 600;
    ugs.expiration = now_s + 1200;
    FocusManager::instance().respondToUGS(ugs);
  }
  std::vector<std::string> queued_alerts() {
    std::lock_guard lock(shell->alert_mutex);
    return {shell->alerts.begin(), shell->alerts.end()};
  }
  // The steps after sign-out's upload pass.
  void finish_sign_out() {
    ASSERT_TRUE(qv_test::eventually([&] {
      pass(250);
      shell->event_handler();
      platform::driver::pump_messages();
      return !shell->sign_out_under_way();
    }));
  }
};

TEST_F(TrayMenu, ASignedInMenuHoldsTheStatusLineAndTheModelsItemsAndItsPickIsCarriedOut) {
  make_shell();
  platform::driver::choose_menu_item({.path = {"Pause", "For 15 minutes"}});
  click(mouse_button::right);
  EXPECT_THAT(opened_menu(),
              ElementsAre("No session running (greyed)", "-", "Go to Dashboard", "Open Assistant", "-",
                          "Start Focus Session [For 15 minutes, For 30 minutes, For 1 hour, For 2 hours, Custom...]",
                          "Start Timer", "Pause [For 15 minutes, For 1 hour, Until tomorrow]", "Enable Strict Focus",
                          "-", "Help [Help Center, Open Troubleshooting, Refresh Assistant, -, Check for Updates...]",
                          "Log Out", "Quit"));
  EXPECT_GT(cfg.paused_until.get(), qv::now());
  EXPECT_EQ(platform::driver::live_menus(), 0u) << "the menu is destroyed when it closes";

  // Paused, the menu says so.
  click(mouse_button::right);
  EXPECT_THAT(opened_menu(), ElementsAre("Paused: 15 min left (greyed)", "-", "Go to Dashboard", "Open Assistant", "-",
                                         "Start Focus Session [For 15 minutes, For 30 minutes, For 1 hour, For 2 "
                                         "hours, Custom...] (greyed)",
                                         "Start Timer (greyed)", "Unpause", "Enable Strict Focus", "-",
                                         "Help [Help Center, Open Troubleshooting, Refresh Assistant, -, Check for "
                                         "Updates...]",
                                         "Log Out", "Quit"));
}

TEST_F(TrayMenu, ASignedOutMenuOffersToLogIn) {
  cfg.account_key.set("");
  make_shell();
  platform::driver::choose_menu_item({.path = {"Log In"}});
  click(mouse_button::right);
  EXPECT_THAT(
      opened_menu(),
      ElementsAre("Log In", "-", "Help [Help Center, Open Troubleshooting, Refresh Assistant, -, Check for Updates...]",
                  "Quit"));
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui]show_setup_window -> assistant"));
}

TEST_F(TrayMenu, InAStrictSessionTheLockedItemsAreGreyedAndQuitIsRefused) {
  strict_session();
  make_shell();
  platform::driver::choose_menu_item({.path = {"Quit"}});
  click(mouse_button::right);
  EXPECT_THAT(opened_menu(), ElementsAre("Focus Session: 20 min left (greyed)", "-", "Go to Dashboard",
                                         "Open Assistant", "-", "Stop Focus Session (greyed)", "Start Timer (greyed)",
                                         "Pause [For 15 minutes, For 1 hour, Until tomorrow] (greyed)",
                                         "Disable Strict Focus (greyed)", "-",
                                         "Help [Help Center, Open Troubleshooting, Refresh Assistant, -, Check for "
                                         "Updates...]",
                                         "Log Out (greyed)", "Quit (greyed)"));
  EXPECT_FALSE(platform::driver::shown_menus().back().refused.empty());
  // Asked all the same (the page, a keyboard): refused, the loop goes on.
  command(qv::tray_command::quit);
  EXPECT_FALSE(platform::driver::quit_posted());
  EXPECT_TRUE(shell->has_assistant_window());
  EXPECT_THAT(queued_alerts(), ElementsAre("Strict Focus is on. You can quit Quorvel when this Focus Session ends."));
}

TEST_F(TrayMenu, LogOutAsksOnceWhetherRefusedOrDone) {
  strict_session();
  make_shell();
  command(qv::tray_command::log_out);
  EXPECT_THAT(queued_alerts(), ElementsAre("Strict Focus is on. You can log out when this Focus Session ends."));
  EXPECT_EQ(cfg.account_key.get(), "acct-3f9a1c");
  EXPECT_FALSE(qv_test::log_contains("[windows_ui]show_setup_window -> assistant"));

  FocusManager::instance().resetForTests();
  cfg.strict_focus.set(false);
  command(qv::tray_command::log_out);
  finish_sign_out();
  EXPECT_EQ(cfg.account_key.get(), "");
  std::size_t signed_out = 0;
  for (const std::string& line : qv_test::log_lines())
    signed_out += line.ends_with("[User Action][ui::on_sign_out] User chose to sign out.") ? 1 : 0;
  EXPECT_EQ(signed_out, 1u);
}

TEST_F(TrayMenu, WhileSigningOutTheMenuSaysSoAndLogOutCannotBeChosenAgain) {
  qv_test::write_file(activities_directory() + "/waiting.qvc", "app,1.0,,title,,a,b,,,,,\r\n");
  std::atomic<bool> release{false};
  fake.set_standing(operation::upload_activity_log,
                    qv_fake::reply::json(200, R"({"c":[0,""]})").when([&] { return release.load(); }));
  make_shell();
  command(qv::tray_command::log_out);
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::upload_activity_log) == 1; }));
  click(mouse_button::right);
  const std::vector<std::string> menu = opened_menu();
  ASSERT_FALSE(menu.empty());
  EXPECT_THAT(menu, testing::Contains("Logging Out... (greyed)"));
  EXPECT_THAT(menu, testing::Not(testing::Contains("Log Out")));
  command(qv::tray_command::log_out);  // asked all the same: nothing more starts
  EXPECT_TRUE(qv_test::log_contains("[ui::on_sign_out] A sign-out is under way already."));
  EXPECT_FALSE(cfg.account_key.get().empty());

  release = true;
  finish_sign_out();
  EXPECT_EQ(cfg.account_key.get(), "");
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);
  click(mouse_button::right);
  EXPECT_THAT(opened_menu(), testing::Contains("Log In"));
}

TEST_F(TrayMenu, TheShellsOwnCommandsAreReadByTheirLowWordAndRecordTheirChoice) {
  make_shell();
  command(MAKEWPARAM(qv::tray_command::go_to_dashboard, 1));  // a high word of its own
  command(qv::tray_command::help_center);
  command(qv::tray_command::check_for_updates);
  command(qv::tray_command::open_assistant);
  command(qv::tray_command::open_troubleshooting);
  command(MAKEWPARAM(qv::tray_command::pause_1_hour, 1));
  command(qv::tray_command::log_in);

  std::vector<std::wstring> opened;
  for (const auto& e : platform::driver::shell_executions()) opened.push_back(e.file);
  EXPECT_THAT(opened, ElementsAre(util::utf8_to_wide(dashboard_url()), L"https://help.quorvel.app"));
  EXPECT_TRUE(cfg.update_check_requested.get());
  EXPECT_GT(cfg.paused_until.get(), qv::now());
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui]show_assistant_window... Clicked."));

  client_events::send_pending();
  std::vector<std::string> choices;
  for (const auto& r : fake.requests(operation::upload_client_event)) {
    const auto details = r.body.find(R"("details":)");
    const auto end = r.body.find('}', details);
    EXPECT_THAT(r.body, HasSubstr(R"("event_description":"menu_selected")"));
    if (details != std::string::npos) choices.push_back(r.body.substr(details + 10, end - details - 9));
  }
  EXPECT_THAT(choices, ElementsAre(R"({"item":"go_to_dashboard"})", R"({"item":"help_center"})",
                                   R"({"item":"check_for_updates"})", R"({"item":"open_assistant"})",
                                   R"({"item":"open_troubleshooting"})", R"({"item":"pause","option":"60_min"})"));
}

TEST_F(TrayMenu, TheSettingDecidesWhichButtonOpensTheMenu) {
  make_shell();
  click(mouse_button::left);
  EXPECT_TRUE(platform::driver::shown_menus().empty());
  EXPECT_TRUE(qv_test::log_contains("[windows_ui:assistant]tray click: before press unknown"));
  click(mouse_button::right);
  EXPECT_EQ(platform::driver::shown_menus().size(), 1u);

  cfg.primary_click_opens_menu.set(true);
  click(mouse_button::left);
  EXPECT_EQ(platform::driver::shown_menus().size(), 2u);
  click(mouse_button::right);
  EXPECT_EQ(platform::driver::shown_menus().size(), 2u);
}

TEST_F(TrayMenu, TheToggleHidesTheAssistantInUseAndShowsItOtherwise) {
  make_shell();
  ShowWindow(window(), SW_SHOW);
  SetForegroundWindow(window());
  platform::driver::pump_messages();
  // On the way to the icon the assistant is in front; the click itself
  // makes the taskbar the foreground window.
  ASSERT_TRUE(platform::driver::hover_tray_icon(window(), 102));
  platform::driver::pump_messages();
  click(mouse_button::left);
  EXPECT_FALSE(platform::driver::program_window_of(window())->visible);
  EXPECT_TRUE(qv_test::log_contains("tray click: before press in use, now not in use -> hide"));
  // Again without moving: the other way.
  click(mouse_button::left);
  EXPECT_TRUE(qv_test::log_contains("tray click: before press not in use, now not in use -> show"));
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui]show_assistant_window... Clicked."));

  // Minimised, the click restores it.
  ShowWindow(window(), SW_SHOW);
  ASSERT_TRUE(platform::driver::minimize_window(window()));
  platform::driver::pump_messages();
  click(mouse_button::left);
  EXPECT_FALSE(shell->minimized);
  EXPECT_FALSE(platform::driver::program_window_of(window())->minimized);
}

// A double click is one request: the click that ends the pair does not
// take back what the first one did.
TEST_F(TrayMenu, ADoubleClickShowsTheAssistantOnceAndOpensOneMenu) {
  make_shell();
  ASSERT_TRUE(platform::driver::double_click_tray_icon(window(), 102));
  platform::driver::pump_messages();
  EXPECT_TRUE(platform::driver::program_window_of(window())->visible) << "shown, and not hidden again";
  EXPECT_TRUE(platform::driver::shown_menus().empty());

  // A single click after it toggles as ever.
  ASSERT_TRUE(platform::driver::hover_tray_icon(window(), 102));
  platform::driver::pump_messages();
  click(mouse_button::left);
  EXPECT_FALSE(platform::driver::program_window_of(window())->visible);

  ASSERT_TRUE(platform::driver::double_click_tray_icon(window(), 102, mouse_button::right));
  platform::driver::pump_messages();
  EXPECT_EQ(platform::driver::shown_menus().size(), 1u);
  cfg.primary_click_opens_menu.set(true);
  ASSERT_TRUE(platform::driver::double_click_tray_icon(window(), 102));
  platform::driver::pump_messages();
  EXPECT_EQ(platform::driver::shown_menus().size(), 2u);
}

}  // namespace

// The assistant window as the shell sets it up and as the system and the
// user treat it: its icons and DPI set-up, the tray icon through taskbar
// restarts, failed additions and a new window, the title bar's commands, its
// activation, and the display's power.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/version.h"
#include "support/sandbox.h"
#include "tracking/display_state.h"
#include "ui/windows/detail/shell_fixture.h"

namespace {

using testing::ElementsAre;

class AssistantWindow : public qv_test::pumped_shell_test {
 protected:
  // The scripts waiting for the page, oldest first.
  std::vector<std::string> scripts() {
    std::vector<std::string> found;
    for (ui_event e = shell->pop_event(); e.type != UI_EVENT_NONE; e = shell->pop_event())
      if (e.type == UI_EVENT_SEND_JS && e.javascript) found.push_back(*e.javascript);
    return found;
  }
};

TEST_F(AssistantWindow, IsSetUpHiddenWithItsIconsAndTheInterfaceRunsOnceThePageLoaded) {
  make_shell();
  EXPECT_FALSE(shell->initialized) << "the page is still on its way";
  platform::driver::pump_messages();
  ASSERT_TRUE(shell->running);
  const auto made = platform::driver::program_window_of(window());
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->visible);
  EXPECT_EQ(made->title, L"Quorvel");
  EXPECT_TRUE(made->style & WS_CLIPCHILDREN);
  EXPECT_EQ(made->big_icon, 108);
  EXPECT_EQ(made->small_icon, 108);
  EXPECT_EQ(platform::driver::dpi_awareness(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  EXPECT_TRUE(platform::driver::common_control_classes() & ICC_PROGRESS_CLASS);
  EXPECT_TRUE(shell->initialized) << "the periodic step runs all its steps";
  EXPECT_EQ(cfg.last_version_launched.get(), qv::version);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_ui]ASSISTANT: NavigationCompleted"));
  EXPECT_TRUE(icon());
}

TEST_F(AssistantWindow, TheTrayIconComesBackAfterATaskbarRestartWithItsTooltipAndTheStatesPicture) {
  make_shell();
  shell->set_tray_icon_state(1);  // paused
  platform::driver::restart_taskbar();
  EXPECT_FALSE(icon());
  platform::driver::pump_messages();
  ASSERT_TRUE(icon());
  EXPECT_EQ(icon()->tooltip, L"Quorvel");
  EXPECT_EQ(icon()->icon, 109);
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui::assistant] taskbar restarted"));

  // The new taskbar refuses the first try: the icon comes back at the next.
  platform::driver::fail("Shell_NotifyIconW", ERROR_ACCESS_DENIED, 1);
  platform::driver::restart_taskbar();
  platform::driver::pump_messages();
  EXPECT_FALSE(icon());
  pass(3'999);
  EXPECT_FALSE(icon());
  pass(1);
  ASSERT_TRUE(icon());
  EXPECT_EQ(icon()->icon, 109);
  EXPECT_EQ(shell->tray_retry_timer, 0u) << "no more tries";
}

// A balloon shown between Explorer's restart and the handling of its
// broadcast puts the icon back itself; so does a second broadcast find it
// there. Either way the client keeps owning its icon.
TEST_F(AssistantWindow, ABroadcastThatFindsTheIconShownAlreadyLeavesTheTrayWorking) {
  make_shell();
  shell->set_tray_icon_state(1);  // paused
  platform::driver::restart_taskbar();
  shell->ux_display_alert_message("Time to refocus!");  // before the broadcast is handled
  ASSERT_TRUE(icon()) << "the balloon added it again";
  platform::driver::pump_messages();
  PostMessageW(window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);  // a second broadcast
  platform::driver::pump_messages();
  EXPECT_TRUE(shell->tray.installed);
  EXPECT_EQ(shell->tray_retry_timer, 0u) << "nothing to try again";
  EXPECT_FALSE(qv_test::log_contains("[windows_system_tray::add_icon] failed to add icon"));
  ASSERT_TRUE(icon());
  EXPECT_EQ(icon()->icon, 109);
  EXPECT_EQ(icon()->callback_message, 42060u);

  // Pictures and balloons still reach the icon.
  shell->set_tray_icon_state(6);
  EXPECT_EQ(icon()->icon, 129);
  shell->ux_display_alert_message("Focus session ended.");
  EXPECT_EQ(platform::driver::balloons().back().text, L"Focus session ended.");
  EXPECT_FALSE(qv_test::log_contains("icon not installed"));
  EXPECT_EQ(platform::driver::tray_icons().size(), 1u);
}

TEST_F(AssistantWindow, AnIconThatCannotBeAddedAtStartIsTriedEveryFourSeconds) {
  platform::driver::stop_taskbar();
  make_shell();
  EXPECT_FALSE(icon());
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_system_tray::add_icon] failed to add icon"));
  pass(4'000);
  EXPECT_FALSE(icon()) << "explorer is still away";
  // Explorer starts: its broadcast brings the icon, and the retries stop.
  platform::driver::restart_taskbar();
  platform::driver::pump_messages();
  ASSERT_TRUE(icon());
  pass(4'000);
  EXPECT_EQ(shell->tray_retry_timer, 0u);
  EXPECT_EQ(platform::driver::tray_icons().size(), 1u);
}

TEST_F(AssistantWindow, ANewAssistantWindowTakesTheTrayIconWithIt) {
  make_shell();
  const HWND first = window();
  DestroyWindow(first);
  EXPECT_EQ(shell->_hwnd_assistant, nullptr);
  EXPECT_TRUE(platform::driver::tray_icons().empty()) << "the icon went with its window";
  const HWND second = shell->create_assistant_window();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  const auto icons = platform::driver::tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].window, second);
  // Its clicks reach the shell.
  ASSERT_TRUE(platform::driver::click_tray_icon(second, 102, platform::driver::mouse_button::right));
  platform::driver::pump_messages();
  EXPECT_EQ(platform::driver::shown_menus().size(), 1u);
}

TEST_F(AssistantWindow, TheCloseBoxHidesItAndTheTitleBarsCommandsTellThePage) {
  make_shell();
  ShowWindow(window(), SW_SHOW);
  platform::driver::pump_messages();
  ASSERT_TRUE(platform::driver::close_window(window()));
  platform::driver::pump_messages();
  ASSERT_TRUE(platform::driver::program_window_of(window()));
  EXPECT_FALSE(platform::driver::program_window_of(window())->visible);
  EXPECT_EQ(shell->hwnd_current, nullptr);
  EXPECT_FALSE(shell->minimized);

  // The system's own bits in the command's low four bits do not hide it.
  ShowWindow(window(), SW_SHOW);
  PostMessageW(window(), WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0);
  platform::driver::pump_messages();
  EXPECT_TRUE(shell->minimized);
  ASSERT_TRUE(platform::driver::restore_window(window()));
  platform::driver::pump_messages();
  EXPECT_FALSE(shell->minimized);
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui:ping_webview]ASSISTANT"));
  EXPECT_THAT(scripts(), ElementsAre("QVX.client.handleInvisible();", "QVX.client.handleInvisible();",
                                     "QVX.client.handleVisible();"));
}

TEST_F(AssistantWindow, ActivationIsReadFromTheLowWord) {
  make_shell();
  SendMessageW(window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  EXPECT_EQ(shell->hwnd_current, window());
  // Inactive while minimised: the high word says minimised, nothing more.
  SendMessageW(window(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
  EXPECT_EQ(shell->hwnd_current, nullptr);
}

TEST_F(AssistantWindow, TheDisplaysPowerReachesTheScanner) {
  make_shell();
  platform::driver::pump_messages();  // the state now, as registered
  EXPECT_EQ(platform::driver::power_registrations(), 1u);
  EXPECT_FALSE(display_off);
  platform::driver::set_display_state(platform::driver::display_state::off);
  platform::driver::pump_messages();
  EXPECT_TRUE(display_off);
  EXPECT_TRUE(qv_test::logged(LOG_DEBUG_STATEMENTS, "Display is powering off."));
  platform::driver::set_display_state(platform::driver::display_state::dimmed);
  platform::driver::pump_messages();
  EXPECT_FALSE(display_off);
  platform::driver::set_display_state(platform::driver::display_state::off);
  platform::driver::set_display_state(platform::driver::display_state::on);
  platform::driver::pump_messages();
  EXPECT_FALSE(display_off);
  EXPECT_TRUE(qv_test::logged(LOG_DEBUG_STATEMENTS, "Display is turning on."));
  DestroyWindow(window());
  EXPECT_EQ(platform::driver::power_registrations(), 0u);
}

}  // namespace

// The runtime set-up panel over the fake engine: its states and texts when
// the runtime is missing (with and without the bootstrapper), the install
// through to the assistant opening, a failed install, an environment that
// fails with its error and the retry, the once-a-day prompt, and its fonts
// at 144 DPI.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/utf.h"
#include "core/windows/windows_system.h"
#include "support/eventually.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/detail/assistant_fixture.h"

namespace {

namespace driver = platform::driver;
namespace res = qv::resource;
using qv_test::eventually;

class SetupPanel : public qv_test::assistant_test {
 protected:
  SetupPanel() { driver::remove_web_view_runtime(); }
  // An installer a test left running ends, so the shell's wait can.
  ~SetupPanel() override {
    if (shell && shell->installer_running) driver::bootstrapper_installs_runtime(1, false);
  }
  static void with_bootstrapper() {
    qv_test::write_file(windows_system::get_executable_directory() + "/MicrosoftEdgeWebview2Setup.exe", "MZ");
  }
  HWND control(int id) const { return GetDlgItem(window(), id); }
  // A control's text, or "-" when it is hidden.
  std::string text(int id) const {
    const HWND c = control(id);
    if (!IsWindowVisible(c)) return "-";
    wchar_t buffer[1024] = {};
    GetWindowTextW(c, buffer, 1024);
    return util::wide_to_utf8(buffer);
  }
  bool click(int id) {
    const bool clicked = driver::click_control(control(id));
    driver::pump_messages();
    return clicked;
  }
};

TEST_F(SetupPanel, RuntimeMissingWithTheBootstrapperOffersTheInstallAndTheAssistantOpensAfterIt) {
  cfg.account_key.set("");  // not signed in yet
  with_bootstrapper();
  make_shell();
  driver::pump_messages();
  EXPECT_EQ(shell->setup_state, 1);
  EXPECT_TRUE(driver::program_window_of(window())->visible);
  EXPECT_EQ(text(res::panel_title), "Finish setting up the Quorvel Assistant");
  EXPECT_EQ(text(res::panel_detail),
            "Installing takes a few minutes and downloads about 150 MB from Microsoft. No administrator password is "
            "needed.");
  EXPECT_EQ(text(res::panel_first_button), "Install now");
  EXPECT_EQ(text(res::panel_second_button), "Not now");
  EXPECT_EQ(text(res::panel_download_link), "-");
  EXPECT_EQ(text(res::panel_sign_in_link), "Sign in to Quorvel");
  EXPECT_NE(text(res::panel_body).find("Quorvel isn't tracking until you sign in"), std::string::npos);
  EXPECT_TRUE(shell->initialized) << "the periodic step runs without the page";

  ASSERT_TRUE(click(res::panel_first_button));
  EXPECT_EQ(shell->setup_state, 3);
  EXPECT_EQ(text(res::panel_title), "Installing Microsoft Edge WebView2...");
  EXPECT_EQ(text(res::panel_first_button), "-");
  EXPECT_EQ(driver::marquee_running(control(res::panel_progress)), true);
  ASSERT_TRUE(eventually([] { return driver::bootstrapper_installs_runtime(0, true); }));
  const auto started = driver::created_processes().back();
  EXPECT_EQ(started.creation_flags, static_cast<DWORD>(CREATE_NO_WINDOW));
  EXPECT_NE(started.command_line.find(L"\" /silent /install"), std::wstring::npos);
  // The wait posts the outcome; the assistant opens with its page.
  ASSERT_TRUE(eventually([&] {
    driver::pump_messages();
    return shell->setup_state == 0 && shell->webview_ready && top_document() && top_document()->uri == page_url();
  }));
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui]WEBVIEW2: bootstrapper exit code 0"));
  EXPECT_EQ(text(res::panel_title), "-");
  EXPECT_TRUE(view().visible);
}

TEST_F(SetupPanel, AnInstallThatLeavesNoRuntimeShowsTheInstallersCode) {
  with_bootstrapper();  // signed in
  make_shell();
  driver::pump_messages();
  EXPECT_EQ(text(res::panel_sign_in_link), "-") << "signed in";
  ASSERT_TRUE(click(res::panel_first_button));
  shell->run_bootstrapper();  // again while it runs
  ASSERT_TRUE(eventually([] { return driver::bootstrapper_installs_runtime(0x80070643, false); }));
  ASSERT_TRUE(eventually([&] {
    driver::pump_messages();
    return shell->setup_state == 4;
  }));
  EXPECT_EQ(driver::created_processes().size(), 1u) << "one installer at a time";
  EXPECT_EQ(text(res::panel_title), "The WebView2 download didn't finish");
  EXPECT_EQ(text(res::panel_detail), "Installer code 0x80070643. Quorvel is still tracking your time as usual.");
  EXPECT_EQ(text(res::panel_first_button), "Try again");
  EXPECT_FALSE(driver::marquee_running(control(res::panel_progress)).value_or(true));
}

TEST_F(SetupPanel, WithoutTheBootstrapperOnlyTheDownloadPageIsOfferedAndThePromptIsNotRepeatedUnasked) {
  make_shell();
  driver::pump_messages();
  EXPECT_EQ(shell->setup_state, 2);
  EXPECT_EQ(text(res::panel_first_button), "-");
  EXPECT_EQ(text(res::panel_download_link), "Download and install it manually");
  ASSERT_TRUE(click(res::panel_download_link));
  EXPECT_THAT(opened(), testing::ElementsAre(L"https://developer.microsoft.com/microsoft-edge/webview2/"));

  ASSERT_TRUE(click(res::panel_second_button));  // "Not now" hides it
  EXPECT_FALSE(driver::program_window_of(window())->visible);
  shell->start_webview2(window());
  EXPECT_FALSE(driver::program_window_of(window())->visible) << "not again within the day";
  EXPECT_TRUE(qv_test::log_contains("prompt already shown in the last day of this session, not repeating"));
  shell->show_assistant_window();  // the user asks
  EXPECT_TRUE(driver::program_window_of(window())->visible);
  EXPECT_EQ(shell->setup_state, 2);
}

TEST_F(SetupPanel, AnEnvironmentThatFailsShowsItsErrorAndTryAgainStartsTheAssistant) {
  driver::install_web_view_runtime();
  driver::fail_web_view_step(driver::web_view_step::environment, E_FAIL);
  make_shell();
  driver::pump_messages();
  EXPECT_EQ(shell->setup_state, 6);
  EXPECT_TRUE(shell->initialized) << "the periodic step still runs";
  shell->show_assistant_window();
  EXPECT_EQ(shell->setup_state, 5) << "shown again, it retries";
  driver::pump_messages();
  ASSERT_EQ(shell->setup_state, 6);
  EXPECT_EQ(text(res::panel_title), "The Assistant couldn't start");
  EXPECT_EQ(text(res::panel_detail), "Error 0x80004005.");

  driver::fail_web_view_step(driver::web_view_step::environment, S_OK);
  driver::hold_web_view_deliveries();
  ASSERT_TRUE(click(res::panel_first_button));
  EXPECT_EQ(text(res::panel_title), "Starting the Quorvel Assistant...");
  EXPECT_EQ(driver::marquee_running(control(res::panel_progress)), true);
  driver::hold_web_view_deliveries(false);
  while (driver::release_web_view_deliveries() > 0) driver::pump_messages();
  driver::pump_messages();
  EXPECT_EQ(shell->setup_state, 0) << "the page's first navigation hides the panel";
  EXPECT_EQ(top_document()->uri, page_url());
}

TEST_F(SetupPanel, At144DpiTheFontsAndMarginsAreScaled) {
  driver::set_monitors({{RECT{0, 0, 2880, 1620}, RECT{0, 0, 2880, 1560}, 144}});
  make_shell();
  driver::pump_messages();
  ASSERT_EQ(shell->setup_state, 2);
  EXPECT_EQ(shell->panel_font_dpi, 144u);
  EXPECT_EQ(driver::font_of(shell->panel_title_font)->height, -24);
  EXPECT_EQ(driver::font_of(shell->panel_body_font)->height, -18);
  EXPECT_TRUE(driver::font_of(shell->panel_link_font)->underline);
  RECT icon{};
  RECT title{};
  GetWindowRect(control(res::panel_icon), &icon);
  GetWindowRect(control(res::panel_title), &title);
  EXPECT_EQ(icon.right - icon.left, 54) << "36 at 96 DPI";
  EXPECT_EQ(title.left - icon.left, 72) << "the icon's 32 and the gap's 16";
  EXPECT_EQ(title.top, icon.top) << "both one margin down";
  const auto painted = driver::paint_window(window());
  ASSERT_TRUE(painted);
  ASSERT_FALSE(painted->fills.empty());
  EXPECT_EQ(painted->fills.front().color, RGB(0xFD, 0xFD, 0xFD));
}

}  // namespace

// The notification-area icon and its balloons: added once, refused calls
// after removal, texts cut to the shell's buffers on whole characters, the
// balloon's sound and icon, and no icon handle left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf.h"
#include "core/windows/windows_system.h"
#include "support/sandbox.h"
#include "ui/windows/detail/shell_fixture.h"
#include "ui/windows/fixed_text.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class TrayIcon : public qv_test::pumped_shell_test {
 protected:
  TrayIcon() { make_shell(); }
  ~TrayIcon() override { EXPECT_EQ(platform::driver::live_icons(), 0u) << "an icon handle was left behind"; }

  static std::wstring asset(const std::string& name) {
    std::string path = windows_system::get_executable_directory() + "/qvx/assets/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return util::utf8_to_wide(path);
  }
  static std::vector<std::wstring> sounds() {
    std::vector<std::wstring> played;
    for (const auto& sound : platform::driver::played_sounds()) {
      EXPECT_EQ(sound.flags, SND_FILENAME | SND_NODEFAULT | SND_ASYNC);
      played.push_back(sound.sound);
    }
    return played;
  }
};

TEST_F(TrayIcon, IsAddedOnceAndAfterItsRemovalEveryCallOnlyLogs) {
  const auto added = icon();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->icon, 108);
  EXPECT_EQ(added->tooltip, L"Quorvel");
  EXPECT_EQ(added->callback_message, 42060u);
  EXPECT_FALSE(added->hidden);

  EXPECT_FALSE(shell->tray.add_icon("Quorvel"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_system_tray::add_icon] icon already installed"));
  EXPECT_EQ(platform::driver::tray_icons().size(), 1u);

  shell->tray.remove_icon();
  EXPECT_FALSE(icon());
  EXPECT_FALSE(shell->tray.show_balloon("Hello", "Quorvel Alert"));
  EXPECT_FALSE(shell->tray.set_icon(129));
  EXPECT_FALSE(shell->tray.set_tooltip("Quorvel"));
  for (const char* line :
       {"[windows_system_tray::show_balloon] icon not installed", "[windows_system_tray::set_icon] icon not installed",
        "[windows_system_tray::set_tooltip] icon not installed"})
    EXPECT_TRUE(qv_test::logged(LOG_ERRORS, line)) << line;
  EXPECT_TRUE(platform::driver::tray_icons().empty());
  EXPECT_THAT(platform::driver::balloons(), IsEmpty());
  EXPECT_THAT(sounds(), IsEmpty());
}

TEST_F(TrayIcon, AResourceThatDoesNotExistLeavesTheIconAsItWas) {
  EXPECT_FALSE(shell->tray.set_icon(4242));
  EXPECT_EQ(shell->tray.current_icon, 108);
  EXPECT_EQ(icon()->icon, 108);
  EXPECT_TRUE(shell->tray.set_icon(123));
  EXPECT_EQ(shell->tray.current_icon, 123);
  EXPECT_EQ(icon()->icon, 123);
}

TEST_F(TrayIcon, TextsAreCutToTheShellsBuffersOnWholeCharacters) {
  const std::string grin = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct {
    std::string text;
    std::size_t units;
    std::wstring kept;
  } cases[] = {
      {std::string(300, 'a'), 255, std::wstring(255, L'a')},
      {std::string(254, 'a') + grin + "b", 255, std::wstring(254, L'a')},  // the pair would be split
      {std::string(253, 'a') + grin + "b", 255, std::wstring(253, L'a') + L"\xD83D\xDE00"},
      {"\xC3\xA9t\xC3\xA9", 255, L"\x00E9t\x00E9"},
      {"", 63, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::whole_characters(c.text, c.units), c.kept) << c.text.size();

  ASSERT_TRUE(shell->tray.show_balloon(std::string(300, 'x'), std::string(62, 't') + grin));
  ASSERT_TRUE(shell->tray.set_tooltip(std::string(126, 'q') + grin));
  const auto shown = platform::driver::balloons();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, std::wstring(255, L'x'));
  EXPECT_EQ(shown[0].title, std::wstring(62, L't'));
  EXPECT_EQ(icon()->tooltip, std::wstring(126, L'q'));
  ASSERT_TRUE(shell->tray.set_tooltip(std::string(200, 'q')));
  EXPECT_EQ(icon()->tooltip, std::wstring(127, L'q'));
}

TEST_F(TrayIcon, ABalloonPlaysTheSoundOfItsTextAndLeavesTheStatesIconShown) {
  shell->set_tray_icon_state(6);  // a timer: the focus icon
  EXPECT_EQ(icon()->icon, 129);

  shell->ux_display_alert_message("Focus session started.");
  auto shown = platform::driver::balloons();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, L"Quorvel Alert");
  EXPECT_EQ(shown[0].text, L"Focus session started.");
  EXPECT_EQ(shown[0].flags, NIIF_USER | NIIF_NOSOUND);
  EXPECT_EQ(shown[0].icon, 108);
  EXPECT_FALSE(shown[0].system_sound);
  EXPECT_EQ(icon()->icon, 129) << "the balloon does not change the tray's icon";
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS,
                              "[QVALERT] windows_system_tray::show_balloon() is showing alert: "
                              "\"Focus session started.\" by calling Windows function, Shell_NotifyIcon."));
  // The icon was there: adding it again is refused, as with every balloon.
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_system_tray::show_balloon] failed to add notification icon"));

  // No phrase of the table: its own sound, not silence; the unpause sound
  // is not the tray's to play.
  shell->ux_display_alert_message("Timer started.");
  shell->ux_display_alert_message("Quorvel is now unpaused.");
  cfg.ui_sounds_on.set(false);
  shell->ux_display_alert_message("Focus session ended.");
  EXPECT_EQ(platform::driver::balloons().size(), 4u);
  EXPECT_THAT(sounds(), ElementsAre(asset("Focus_Session_Start.wav"), asset("Balance_Alert.wav")));
}

TEST_F(TrayIcon, AClickOnABalloonOpensTheAssistantOrRestoresItWhenMinimised) {
  shell->ux_display_alert_message("Time to refocus!");
  ASSERT_TRUE(platform::driver::click_balloon(window(), 102));
  platform::driver::pump_messages();
  EXPECT_EQ(shell->pop_event().type, UI_EVENT_OPEN_ASSISTANT);
  EXPECT_EQ(shell->pop_event().type, UI_EVENT_NONE);

  ASSERT_TRUE(platform::driver::minimize_window(window()));
  platform::driver::pump_messages();
  EXPECT_TRUE(shell->minimized);
  shell->ux_display_alert_message("Time to refocus!");
  ASSERT_TRUE(platform::driver::click_balloon(window(), 102));
  platform::driver::pump_messages();
  EXPECT_FALSE(shell->minimized) << "restored";
  EXPECT_FALSE(platform::driver::program_window_of(window())->minimized);
  ui_event event = shell->pop_event();
  EXPECT_EQ(event.type, UI_EVENT_SEND_JS) << "the restore tells the page it is visible";
  EXPECT_EQ(event.javascript.value_or(""), "QVX.client.handleInvisible();");
  event = shell->pop_event();
  EXPECT_EQ(event.javascript.value_or(""), "QVX.client.handleVisible();");
  EXPECT_EQ(shell->pop_event().type, UI_EVENT_NONE) << "no assistant event";
}

}  // namespace

// The troubleshooting dialog as the user works it. With the shell looping on
// its own thread, the running daemon and the fake service: opened from the
// tray it shows every field, follows the application in front but not
// itself, shows the connection test's result when it comes while the loop
// goes on, saves a ticked log-level box, sends the debug log, copies the
// support text as UTF-16, opens the support page once and moves the focus
// with Tab. On the test's own thread: one window however often it opens,
// closing only hides it, the greyed "Send Debug Log", the tray-click choice,
// and a clipboard that refuses or is held leaves no memory behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/paths.h"
#include "core/service_urls.h"
#include "core/utf.h"
#include "fake_service/fake_service.h"
#include "support/sandbox.h"
#include "tracking/current_foreground.h"
#include "ui/troubleshooting_connection.h"
#include "ui/troubleshooting_fields.h"
#include "ui/windows/detail/running_shell.h"
#include "ui/windows/detail/shell_fixture.h"
#include "ui/windows/troubleshooting_controls.h"

namespace {

namespace control = qv::help_control;
using qv_fake::operation;
using qv_fake::reply;
using qv_test::eventually;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

constexpr wchar_t dialog_title[] = L"Quorvel Troubleshooting";
constexpr const char* ok_pattern = "^OK \\(200\\) \xE2\x80\x94 [0-9]+ms$";

std::string text_of(HWND dialog, int id) {
  return util::wide_to_utf8(platform::driver::window_text(GetDlgItem(dialog, id)));
}

// The connection test goes to the fake while a test runs.
class connection_test_at_fake {
 public:
  explicit connection_test_at_fake(const std::string& host) {
    settings_.address.set("https://" + host);
    settings_.total_timeout_ms.set(60'000);
    settings_.connect_timeout_ms.set(30'000);
  }
  connection_test_at_fake(const connection_test_at_fake&) = delete;
  connection_test_at_fake& operator=(const connection_test_at_fake&) = delete;
  ~connection_test_at_fake() {
    const qv::connection_test_settings defaults;
    settings_.address.set(defaults.address.get());
    settings_.total_timeout_ms.set(defaults.total_timeout_ms.get());
    settings_.connect_timeout_ms.set(defaults.connect_timeout_ms.get());
  }
  void point_at(const std::string& address) { settings_.address.set(address); }

 private:
  qv::connection_test_settings& settings_ = qv::connection_test_settings::instance();
};

class TroubleshootingAtWork : public qv_test::running_shell_test {
 protected:
  TroubleshootingAtWork() {
    cfg.window_titles_enabled.set(true);
    cfg.account_key.set("account-key-of-the-dialog-tests");
    // The scanner names the client's own windows by its process.
    platform::driver::add_process({GetCurrentProcessId(), "quorvel.exe", "\\Program Files\\Quorvel\\quorvel.exe"});
  }
  ~TroubleshootingAtWork() override { released = true; }

  // Help, Open Troubleshooting: the dialog comes to the front.
  HWND open_from_tray() {
    pick_from_tray_menu({"Help", "Open Troubleshooting"});
    HWND dialog = nullptr;
    eventually([&] {
      const HWND front = GetForegroundWindow();
      if (platform::driver::window_text(front) == dialog_title && IsWindowVisible(front)) dialog = front;
      return dialog != nullptr;
    });
    return dialog;
  }
  // Steps pass without the user's input, until the idle time shows `seconds`.
  bool idle_until(HWND dialog, int seconds) {
    return eventually([&] {
      if (std::atoi(text_of(dialog, control::idle_time).c_str()) >= seconds) return true;
      desk.wait(1, false);
      return false;
    });
  }
  reply held(reply r) {
    return r.when([this] { return released.load(); });
  }
  // The level as the configuration file holds it.
  static log_level saved_level() {
    config saved;
    saved.load_from_disk(config::file_path());
    return saved.debug_log_level.get();
  }

  connection_test_at_fake connection{fake.host()};
  std::atomic<bool> released{false};
};

TEST_F(TroubleshootingAtWork, FromTheTrayItShowsEveryFieldAndFollowsTheApplicationInFrontButNotItself) {
  start_shell();
  start_daemon();
  desk.show(1001, "notepad.exe", "notes.txt - Notepad");
  ASSERT_TRUE(eventually([] { return qv::current_foreground::title() == "notes.txt - Notepad"; }));
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);

  // One visible step fills them all; the support text was there at once.
  ASSERT_TRUE(until([&] { return !text_of(dialog, control::window_title).empty(); }));
  EXPECT_EQ(text_of(dialog, control::debug_log_location), debug_log_file_path());
  EXPECT_EQ(text_of(dialog, control::os_username), cfg.os_username.get());
  EXPECT_EQ(text_of(dialog, control::machine_name), cfg.computer_name.get());
  for (int id : {control::idle_time, control::application_name, control::application_version})
    EXPECT_FALSE(text_of(dialog, id).empty()) << id;
  EXPECT_THAT(text_of(dialog, control::support_text), HasSubstr("Current Status: "));

  desk.show(1002, "calc.exe", "Calculator");
  ASSERT_TRUE(until([&] {
    return text_of(dialog, control::application_name) == "calc.exe" &&
           text_of(dialog, control::window_title) == "Calculator";
  }));

  // The user looks at the dialog itself: the fields go on describing the
  // calculator while the steps run.
  platform::driver::set_foreground_window(dialog);
  ASSERT_TRUE(eventually([] { return qv::is_client_process(qv::current_foreground::application()); }));
  ASSERT_TRUE(idle_until(dialog, 5));
  EXPECT_EQ(text_of(dialog, control::application_name), "calc.exe");
  EXPECT_EQ(text_of(dialog, control::window_title), "Calculator");

  desk.show(1003, "notepad.exe", "todo.txt - Notepad");
  EXPECT_TRUE(until([&] {
    return text_of(dialog, control::application_name) == "notepad.exe" &&
           text_of(dialog, control::window_title) == "todo.txt - Notepad";
  }));
}

TEST_F(TroubleshootingAtWork, TheConnectionStatusComesWhileTheLoopGoesOn) {
  fake.queue(operation::test_connection, held(reply::text(200, "")));
  start_shell();
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(until([&] { return fake.request_count(operation::test_connection) == 1; }));

  // The reply is held: the steps still run and the status waits.
  ASSERT_TRUE(idle_until(dialog, 30));
  EXPECT_EQ(text_of(dialog, control::ssl_status), "");

  released = true;
  ASSERT_TRUE(until([&] { return !text_of(dialog, control::ssl_status).empty(); }));
  EXPECT_THAT(text_of(dialog, control::ssl_status), MatchesRegex(ok_pattern));

  // Nothing listens there: the library's error, at the next test.
  int closed = 0;
  {
    const qv_fake::service gone(box.root() + "/gone");
    closed = gone.port();
  }
  connection.point_at("https://127.0.0.1:" + std::to_string(closed));
  EXPECT_TRUE(until([&] { return text_of(dialog, control::ssl_status).starts_with("CURLE"); }));
  EXPECT_EQ(text_of(dialog, control::ssl_status), std::string("CURLE 7: ") + curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST_F(TroubleshootingAtWork, TickingALogLevelBoxSetsItsBitKeepsTheOthersAndIsSaved) {
  constexpr log_level before = LOG_ALWAYS | LOG_ERRORS | LOG_NETWORK | LOG_USER_INTERFACE | 0x400;
  cfg.debug_log_level.set(before);
  start_shell();
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(until([&] { return IsDlgButtonChecked(dialog, control::log_network) == BST_CHECKED; }));
  EXPECT_EQ(IsDlgButtonChecked(dialog, control::log_user_2), BST_UNCHECKED);

  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, control::log_user_2)));
  ASSERT_TRUE(eventually([&] { return saved_level() == (before | LOG_USER_2); }));
  EXPECT_EQ(cfg.debug_log_level.get(), before | LOG_USER_2);

  // Unticked again: only its bit goes.
  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, control::log_network)));
  EXPECT_TRUE(eventually([&] { return cfg.debug_log_level.get() == ((before | LOG_USER_2) & ~LOG_NETWORK); }));
}

TEST_F(TroubleshootingAtWork, SendDebugLogReachesTheServiceAndTheUserIsTold) {
  debug_log::write("a line for the support team", LOG_ERRORS);
  start_shell();
  start_daemon();
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, control::send_debug_log)));

  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, control::send_debug_log)));
  ASSERT_TRUE(until([] { return !platform::driver::message_boxes().empty(); }));
  const auto boxes = platform::driver::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, util::utf8_to_wide(qv::debug_log_sent_text));
  EXPECT_EQ(boxes[0].caption, L"");
  const auto sent = fake.requests(operation::upload_debug_log);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].field("debug_log"), nullptr);
  EXPECT_THAT(sent[0].field("debug_log")->value, HasSubstr("a line for the support team"));
}

TEST_F(TroubleshootingAtWork, CopyToClipboardGivesTheSupportTextAsUtf16) {
  // A user name beyond ASCII, and beyond the basic plane (a surrogate pair),
  // as the scanner stored it. No daemon runs: nothing else changes the text
  // while the clock stands.
  const std::string user = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m \xF0\x9F\x8C\xB2";
  cfg.os_username.set(user);
  start_shell();
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(until([&] { return text_of(dialog, control::support_text).find(user) != std::string::npos; }));

  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, control::copy_to_clipboard)));
  ASSERT_TRUE(eventually([] { return platform::driver::clipboard_wide_text().has_value(); }));
  const std::wstring copied = *platform::driver::clipboard_wide_text();
  EXPECT_EQ(copied, platform::driver::window_text(GetDlgItem(dialog, control::support_text)));
  EXPECT_THAT(copied, HasSubstr(std::wstring(L"User Information: Zo\u00EB \u00C5ngstr\u00F6m ") + wchar_t{0xD83C} +
                                wchar_t{0xDF32} + L"@"));
  EXPECT_EQ(platform::driver::clipboard_formats(), std::vector<UINT>{CF_UNICODETEXT});
  EXPECT_EQ(platform::driver::live_global_memory(), 0u);
  EXPECT_THAT(platform::driver::global_memory_misuses(), IsEmpty());
}

TEST_F(TroubleshootingAtWork, ContactSupportOpensTheEscapedSupportAddressOnce) {
  start_shell();
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(until([&] { return !text_of(dialog, control::support_text).empty(); }));
  const std::string support_text = text_of(dialog, control::support_text);

  ASSERT_TRUE(platform::driver::click_control(GetDlgItem(dialog, control::contact_support)));
  ASSERT_TRUE(eventually([] { return !platform::driver::shell_executions().empty(); }));
  const auto opened = platform::driver::shell_executions();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, util::utf8_to_wide(quickhelp_url(support_text)));
  // Escaped once: unescaping the address's text once gives the support text.
  const std::string address = util::wide_to_utf8(opened[0].file);
  const std::string start = "/quickhelp?support_info=";
  const std::size_t from = address.find(start) + start.size();
  const std::string escaped = address.substr(from, address.rfind("&src=client") - from);
  EXPECT_EQ(escaped.find_first_of("\r\n "), std::string::npos);
  int length = 0;
  const std::unique_ptr<char, decltype(&curl_free)> unescaped(
      curl_easy_unescape(nullptr, escaped.c_str(), static_cast<int>(escaped.size()), &length), &curl_free);
  ASSERT_NE(unescaped, nullptr);
  EXPECT_EQ(std::string(unescaped.get(), static_cast<std::size_t>(length)), support_text);
}

TEST_F(TroubleshootingAtWork, TabMovesTheFocusBetweenItsControls) {
  start_shell();
  const HWND dialog = open_from_tray();
  ASSERT_NE(dialog, nullptr);
  // The first control that Tab stops at has the focus, then the next ones.
  ASSERT_TRUE(
      eventually([&] { return platform::driver::key_focus() == GetDlgItem(dialog, control::contact_support); }));
  for (int next : {control::support_text, control::send_debug_log, control::open_config_directory}) {
    ASSERT_TRUE(platform::driver::press_key(VK_TAB));
    EXPECT_TRUE(eventually([&] { return platform::driver::key_focus() == GetDlgItem(dialog, next); })) << next;
  }
  // Enter presses the focused button: the data folder opens and the dialog
  // hides.
  ASSERT_TRUE(platform::driver::press_key(VK_RETURN));
  ASSERT_TRUE(eventually([] { return !platform::driver::shell_executions().empty(); }));
  EXPECT_THAT(platform::driver::shell_executions()[0].file, testing::EndsWith(L"\\explorer.exe"));
  EXPECT_FALSE(IsWindowVisible(dialog));
}

// The dialog on the test's own thread, pumped by hand.
class TroubleshootingDialog : public qv_test::pumped_shell_test {
 protected:
  TroubleshootingDialog() {
    cfg.account_key.set("account-key-of-the-dialog-tests");
    make_shell();
    // Steps run without a page.
    shell->mark_initialized();
  }
  HWND open() {
    shell->open_help_info();
    platform::driver::pump_messages();
    return shell->_hwnd_help;
  }
  HWND item(int id) const { return GetDlgItem(shell->_hwnd_help, id); }
  void click(int id) {
    ASSERT_TRUE(platform::driver::click_control(item(id)));
    platform::driver::pump_messages();
  }
};

TEST_F(TroubleshootingDialog, OpeningAgainShowsTheSameWindowWithItsFieldsAndResetsTheBoxes) {
  cfg.debug_log_level.set(LOG_ERRORS);
  EXPECT_FALSE(shell->is_help_window_visible());
  shell->set_help_window_title("before the dialog");  // no window: nothing
  const HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(shell->is_help_window_visible());
  EXPECT_EQ(GetForegroundWindow(), dialog);
  EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const auto shown = platform::driver::program_window_of(dialog);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->big_icon, std::optional<WORD>(108));
  EXPECT_EQ(text_of(dialog, control::window_title), "");

  shell->set_help_window_title("Calculator");
  click(control::log_user_3);
  EXPECT_TRUE(cfg.debug_log_level.get() & LOG_USER_3);

  // The close box hides it; the user is back in another application.
  ASSERT_TRUE(platform::driver::close_window(dialog));
  platform::driver::pump_messages();
  EXPECT_FALSE(shell->is_help_window_visible());
  const HWND other = platform::driver::add_window({.pid = 4242, .title = "Other"});
  platform::driver::set_foreground_window(other);
  cfg.debug_log_level.set(LOG_ERRORS);

  const std::size_t windows = platform::driver::program_windows();
  EXPECT_EQ(open(), dialog);
  EXPECT_EQ(platform::driver::program_windows(), windows) << "no second dialog";
  EXPECT_EQ(GetForegroundWindow(), dialog);
  EXPECT_EQ(text_of(dialog, control::window_title), "Calculator");
  EXPECT_EQ(IsDlgButtonChecked(dialog, control::log_errors), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, control::log_user_3), BST_UNCHECKED);
}

// Hidden, the dialog's support text is not kept up: each opening builds it.
TEST_F(TroubleshootingDialog, EachOpeningShowsTheSupportTextOfThatMoment) {
  cfg.platform_version.set("10.0.1");
  const HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_THAT(text_of(dialog, control::support_text), HasSubstr("\r\nPlatform Version: 10.0.1\r\n"));
  ASSERT_TRUE(platform::driver::close_window(dialog));
  platform::driver::pump_messages();
  cfg.platform_version.set("10.0.2");
  ASSERT_EQ(open(), dialog);
  EXPECT_THAT(text_of(dialog, control::support_text), HasSubstr("\r\nPlatform Version: 10.0.2\r\n"));
}

TEST_F(TroubleshootingDialog, ADialogThatCannotBeMadeIsLoggedAndTheNextOpeningMakesIt) {
  platform::driver::fail("CreateDialogParamW", ERROR_NOT_ENOUGH_MEMORY, 1);
  EXPECT_EQ(open(), nullptr);
  EXPECT_TRUE(qv_test::log_contains("[windows_ui:dialog_help]Error creating help dialog: Not enough"));
  EXPECT_FALSE(shell->is_help_window_visible());
  EXPECT_FALSE(shell->is_log_errors_checked());
  shell->set_help_ssl_status("OK");  // acts on no window

  EXPECT_NE(open(), nullptr);
  EXPECT_TRUE(shell->is_help_window_visible());
}

TEST_F(TroubleshootingDialog, SendDebugLogIsGreyedWithoutTheKeysAtEachOpening) {
  cfg.data_key.set("");
  cfg.account_key.set("");
  const HWND dialog = open();
  EXPECT_FALSE(IsWindowEnabled(item(control::send_debug_log)));
  EXPECT_FALSE(platform::driver::click_control(item(control::send_debug_log)));
  EndDialog(dialog, 0);

  cfg.data_key.set("data-key-of-the-shell-tests");
  cfg.account_key.set("account-key-of-the-dialog-tests");
  open();
  EXPECT_TRUE(IsWindowEnabled(item(control::send_debug_log)));
}

TEST_F(TroubleshootingDialog, TheTrayClickChoiceIsStoredAndShownAtTheNextStart) {
  open();
  EXPECT_EQ(IsDlgButtonChecked(shell->_hwnd_help, control::click_opens_assistant), BST_CHECKED);
  click(control::click_opens_menu);
  EXPECT_TRUE(cfg.primary_click_opens_menu.get());
  EXPECT_EQ(IsDlgButtonChecked(shell->_hwnd_help, control::click_opens_assistant), BST_UNCHECKED);
  click(control::click_opens_assistant);
  EXPECT_FALSE(cfg.primary_click_opens_menu.get());
}

TEST_F(TroubleshootingDialog, AClipboardThatRefusesOrIsHeldKeepsNoMemoryAndTheNextCopyWorks) {
  open();
  shell->set_help_info_text("Current Status: fine\r\n");
  struct refusal {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
    std::optional<std::string> left;  // what the clipboard holds afterwards
  };
  const std::optional<std::string> other = "another program's text";
  const std::vector<refusal> refusals = {
      // Emptied, then the text refused.
      {"refused", [] { platform::driver::fail("SetClipboardData", ERROR_NOT_ENOUGH_MEMORY, 1); }, [] {}, std::nullopt},
      {"held by another program", [] { ASSERT_TRUE(platform::driver::hold_clipboard()); },
       [] { platform::driver::release_clipboard(); }, other},
      {"no memory", [] { platform::driver::fail("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY, 1); }, [] {}, other},
      {"memory not locked", [] { platform::driver::fail("GlobalLock", ERROR_INVALID_HANDLE, 1); }, [] {}, other},
  };
  for (const refusal& r : refusals) {
    ASSERT_TRUE(platform::driver::put_clipboard_text(*other)) << r.name;
    r.arrange();
    click(control::copy_to_clipboard);
    r.undo();
    EXPECT_EQ(platform::driver::clipboard_text(), r.left) << r.name;
    EXPECT_EQ(platform::driver::live_global_memory(), 0u) << r.name;
    EXPECT_FALSE(platform::driver::clipboard_open()) << r.name;
  }
  click(control::copy_to_clipboard);
  EXPECT_EQ(platform::driver::clipboard_text(), std::optional<std::string>("Current Status: fine\r\n"));

  // An empty support text is an empty text.
  shell->set_help_info_text("");
  click(control::copy_to_clipboard);
  EXPECT_EQ(platform::driver::clipboard_wide_text(), std::optional<std::wstring>(L""));
  EXPECT_EQ(platform::driver::live_global_memory(), 0u);
  EXPECT_THAT(platform::driver::global_memory_misuses(), IsEmpty());
}

TEST_F(TroubleshootingDialog, AFieldThatIsNotTextStaysEmptyAndTheRefreshGoesOn) {
  const HWND dialog = open();
  // A lone surrogate in a window title comes back as bytes that are not UTF-8.
  cfg.current_process_name.set("notepad.exe");
  cfg.current_window_title.set("\xED\xA0\x80 notes");
  cfg.current_extended_info.set("https://example.com/");
  shell->refresh_troubleshooting();
  EXPECT_EQ(text_of(dialog, control::window_title), "");
  EXPECT_EQ(text_of(dialog, control::application_name), "notepad.exe");
  EXPECT_EQ(text_of(dialog, control::extended_info), "https://example.com/");
}

}  // namespace

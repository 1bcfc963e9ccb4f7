// The shell's services: addresses opened only when they are web pages, in
// the order of the system's handlers; folders in explorer by its full path;
// message boxes; the update offer; the tray state's icons and a focus
// session's progress on the taskbar button.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/deployment.h"
#include "core/utf.h"
#include "core/windows/windows_system.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/windows/detail/shell_fixture.h"
#include "ui/windows/web_address.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;
using testing::IsEmpty;

class ShellServices : public qv_test::pumped_shell_test {
 protected:
  ShellServices() { make_shell(); }

  static std::wstring system_folder(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = name == std::wstring(L"explorer.exe") ? GetSystemWindowsDirectoryW(folder, MAX_PATH)
                                                              : GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\" + name;
  }
  // Each execution as "operation|file|parameters" ("(null)" for a null pointer).
  static std::vector<std::wstring> executions() {
    std::vector<std::wstring> out;
    for (const auto& e : platform::driver::shell_executions()) {
      EXPECT_EQ(e.owner, nullptr);
      EXPECT_FALSE(e.directory);
      EXPECT_EQ(e.show, SW_SHOW);
      out.push_back(e.operation.value_or(L"(null)") + L"|" + e.file + L"|" + e.parameters.value_or(L"(null)"));
    }
    return out;
  }
  static std::size_t lines_ending(const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : qv_test::log_lines()) n += line.ends_with(text) ? 1 : 0;
    return n;
  }
};

TEST_F(ShellServices, OnlyAbsoluteWebAddressesWithAHostAreOpened) {
  const char* refused[] = {"file:///C:/Users/u/evil.exe",
                           "javascript:alert(1)",
                           "javascript://%0Aalert(1)",
                           "C:\\Windows\\System32\\calc.exe",
                           "\\\\server\\share\\run.exe",
                           "calc.exe",
                           "ftp://files.example/x",
                           "mailto:someone@example.com",
                           "https://",
                           "https:q.example/x",
                           "https:///",
                           "//q.example/x",
                           "https://q.example/a b",
                           "https://q.example/\" --new-window file:///C:/x",
                           "https://q.example/\x01",
                           "https://q.example/\xC0\xAF",
                           ""};
  for (const char* address : refused) {
    EXPECT_FALSE(qv::is_openable_web_address(address)) << address;
    shell->ux_open_url(address);
  }
  EXPECT_THAT(executions(), IsEmpty());
  EXPECT_EQ(lines_ending("[windows_ui:ux_open_url] refused an address that is not an absolute http or https "
                         "address with a host"),
            std::size(refused));

  for (const char* address :
       {"https://quorvel.app/focus/blocked?app=slack", "HTTP://Q.example:8080/", "https://user@q.example/p#f",
        "https://b\xC3\xBC"
        "cher.example/"})
    EXPECT_TRUE(qv::is_openable_web_address(address)) << address;
  shell->ux_open_url("https://quorvel.app/focus/blocked?app=slack");
  EXPECT_THAT(executions(), ElementsAre(L"open|https://quorvel.app/focus/blocked?app=slack|"));
  EXPECT_TRUE(qv_test::logged(LOG_WARNINGS | LOG_DEBUG_STATEMENTS,
                              "[windows_ui:ux_open_url]url = https://quorvel.app/focus/blocked?app=slack   success "
                              "with attempt : open with empty param"));
}

TEST_F(ShellServices, AnAddressNoHandlerTakesRunsThroughEveryAttemptWithRundll32ByItsFullPath) {
  platform::driver::set_shell_execute_result(SE_ERR_NOASSOC);
  const std::string address = "https://q.example/a";
  shell->ux_open_url(address);
  const std::wstring wide = util::utf8_to_wide(address);
  EXPECT_THAT(executions(),
              ElementsAre(L"open|" + wide + L"|", L"open|" + wide + L"|(null)",
                          L"open|" + system_folder(L"rundll32.exe") + L"|url.dll,FileProtocolHandler " + wide,
                          L"(null)|" + wide + L"|", L"(null)|" + wide + L"|(null)"));
  EXPECT_EQ(lines_ending("[windows_ui:ux_open_url]url = " + address + "   failed with:"), 5u);
  EXPECT_EQ(lines_ending("\tShellExecute return = 31"), 5u);
  for (const char* name : {"open with empty param", "open with null param", "rundll32 with empty param",
                           "null with empty param", "null with null param"})
    EXPECT_TRUE(qv_test::logged(LOG_WARNINGS | LOG_DEBUG_STATEMENTS, std::string("\tAttempting: ") + name)) << name;
}

TEST_F(ShellServices, TheApartmentIsEnteredForTheCallAndLeftOnlyWhenItWasEnteredThere) {
  // A thread outside COM: in for the call, out again afterwards.
  std::thread([&] {
    shell->ux_open_url("https://q.example/one");
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "the apartment was left";
    CoUninitialize();
  }).join();
  // A thread of the multi-threaded apartment: the call goes on without, and
  // leaves the thread's apartment alone.
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    shell->ux_open_url("https://q.example/two");
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "still in its apartment";
    CoUninitialize();
    CoUninitialize();
  }).join();
  EXPECT_EQ(platform::driver::shell_executions().size(), 2u);
  EXPECT_TRUE(qv_test::logged(LOG_WARNINGS | LOG_DEBUG_STATEMENTS, "[windows_ui:ux_open_url] coinitialize succeeded"));
  EXPECT_TRUE(qv_test::logged(
      LOG_WARNINGS | LOG_DEBUG_STATEMENTS,
      "[windows_ui:ux_open_url] coinitialize failed with hresult: " + std::to_string(RPC_E_CHANGED_MODE)));
}

TEST_F(ShellServices, AFolderOpensInExplorerNamedByItsFullPathWithTheFolderQuoted) {
  shell->open_in_file_browser("C:/Users/Jo Ann/AppData/Local/QuorvelData/log");
  EXPECT_THAT(executions(), ElementsAre(L"open|" + system_folder(L"explorer.exe") +
                                        L"|\"C:\\Users\\Jo Ann\\AppData\\Local\\QuorvelData\\log\""));
  shell->open_in_file_browser("C:/x\" /select,C:/y");
  EXPECT_EQ(platform::driver::shell_executions().size(), 1u) << "no path holds a quotation mark";
}

TEST_F(ShellServices, MessageBoxesStayOnTopAndTheConfirmBoxCanBeRefused) {
  shell->show_message_box("Plain text", "Quorvel Message");
  platform::driver::answer_message_box(IDCANCEL);
  EXPECT_FALSE(shell->show_confirm_box("Switch?", "Quorvel Sign In"));
  platform::driver::answer_message_box(IDOK);
  EXPECT_TRUE(shell->show_confirm_box("Switch?", "Quorvel Sign In"));
  const auto boxes = platform::driver::message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text, L"Plain text");
  EXPECT_EQ(boxes[0].caption, L"Quorvel Message");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_TOPMOST | MB_TASKMODAL);
  EXPECT_EQ(boxes[1].type, MB_OKCANCEL | MB_TOPMOST | MB_TASKMODAL);
  EXPECT_FALSE(boxes[1].answer_refused);
}

TEST_F(ShellServices, TheUpdateOfferStartsTheReleaseChannelsUpdateOnlyOnOk) {
  shell->show_update_check_result(false);
  platform::driver::answer_message_box(IDCANCEL);
  shell->show_update_check_result(true);
  EXPECT_EQ(fake.request_count(operation::download_file), 0u) << "Cancel starts nothing";

  windows_system::update_channel = 1;  // the beta channel was the last one used
  fake.queue(operation::download_file,
             reply::text(200, platform::driver::sign_code("MZ release", deployment::installer_publisher),
                         "application/octet-stream"));
  platform::driver::answer_message_box(IDOK);
  shell->show_update_check_result(true);
  // Downloaded and started off the interface thread.
  ASSERT_TRUE(qv_test::eventually([] { return platform::driver::created_processes().size() == 1u; }));
  const auto downloads = fake.requests(operation::download_file);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].path, "/installers/QuorvelInstaller_X.exe");
  EXPECT_EQ(platform::driver::created_processes().size(), 1u);

  const auto boxes = platform::driver::message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, L"You are already running the most recent version of Quorvel.");
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_EQ(boxes[1].text,
            L"There is an update of Quorvel available.  Click OK to apply the update and automatically restart "
            L"Quorvel.");
  EXPECT_EQ(boxes[1].type, MB_OKCANCEL);
  for (const auto& box : boxes) EXPECT_EQ(box.caption, L"Quorvel Update Check");
}

class TrayStates : public ShellServices {
 protected:
  TrayStates() {
    at(start_s);
    // On screen, the window gets its taskbar button and the shell its
    // taskbar list.
    ShowWindow(window(), SW_SHOW);
    platform::driver::pump_messages();
  }
  ~TrayStates() override { platform::driver::unfreeze_clock(); }

  static constexpr std::int64_t start_s = 1'772'452'800;
  static void at(std::int64_t seconds) {
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds)));
  }
  // A session of 100 s the service reported.
  static void session_of_100_s() {
    QVCore::Network::API::UserGlobalState ugs;
    ugs.state_type = 2;
    ugs.start_time_epoch = static_cast<int>(start_s);
    ugs.expiration = static_cast<int>(start_s + 100);
    FocusManager::instance().respondToUGS(ugs);
  }
  static std::vector<std::string> progress_calls() {
    std::vector<std::string> out;
    for (const auto& c : platform::driver::taskbar_calls())
      out.push_back(c.call + " " + std::to_string(c.first) +
                    (c.call == "SetProgressValue" ? "/" + std::to_string(c.second) : ""));
    return out;
  }
};

TEST_F(TrayStates, EachStateShowsItsIcon) {
  const struct {
    int state;
    WORD icon;
  } states[] = {{1, 109}, {2, 123}, {3, 123}, {4, 108}, {6, 129}, {0, 108}, {7, 108}, {-1, 108}};
  for (const auto& s : states) {
    shell->set_tray_icon_state(s.state);
    EXPECT_EQ(shell->get_tray_icon_state(), s.state);
    EXPECT_EQ(icon()->icon, s.icon) << s.state;
  }
  EXPECT_THAT(progress_calls(), IsEmpty()) << "a timer shows no progress";
}

TEST_F(TrayStates, AFocusSessionsProgressStartsOnceAlsoAfterATimerAndEndsWithTheSession) {
  session_of_100_s();
  shell->set_tray_icon_state(6);
  shell->set_tray_icon_state(5);
  shell->set_tray_icon_state(5);
  EXPECT_EQ(icon()->icon, 129);
  EXPECT_THAT(progress_calls(), ElementsAre("SetProgressValue 0/100", "SetProgressState 2"));

  // Seen with 99 s left: 2 % rather than 1 %; halfway: half.
  at(start_s + 1);
  pass(50);
  at(start_s + 50);
  pass(50);
  EXPECT_EQ(platform::driver::taskbar_progress_of(window())->completed, 50u);
  // Over: the display goes, the timer stops.
  at(start_s + 100);
  pass(50);
  pass(50);
  EXPECT_THAT(progress_calls(), ElementsAre("SetProgressValue 0/100", "SetProgressState 2", "SetProgressValue 2/100",
                                            "SetProgressValue 50/100", "SetProgressState 0"));
  EXPECT_EQ(shell->progress_timer, 0u);
}

}  // namespace

// The Windows foreground grabber against the stand-in's desktop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"
#include "tracking/windows/windows_grabber.h"

namespace {

using platform::driver::process_access;
using qv::windows_grabber;

class WindowsGrabber : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_WARNINGS | LOG_CDTOR | LOG_USER_4 | LOG_DEBUG_STATEMENTS);
  }
  void TearDown() override {
    EXPECT_EQ(platform::driver::live_com_objects(), 0);
    EXPECT_EQ(platform::driver::open_handles(), 0u);
  }
  std::string log() { return debug_log::read_all(); }
  bool logged(log_level level, const std::string& message) {
    return log().find(":" + std::to_string(level) + ":" + message + "\n") != std::string::npos;
  }
  HWND show(DWORD pid, const std::string& image, const std::string& title = "",
            process_access access = process_access::full) {
    platform::driver::add_process({pid, image, "\\Apps\\" + image, access});
    HWND window = platform::driver::add_window({.pid = pid, .title = title});
    platform::driver::set_foreground_window(window);
    return window;
  }
};

TEST_F(WindowsGrabber, TheFirstGrabberSetsComUpAndTheLastOneTakesItDown) {
  {
    auto first = std::make_unique<windows_grabber>();
    EXPECT_EQ(windows_grabber::com_users(), 1);
    EXPECT_EQ(platform::driver::com_initializations(), 1);
    ASSERT_TRUE(platform::driver::com_security());
    EXPECT_EQ(platform::driver::com_security()->imp_level, RPC_C_IMP_LEVEL_IMPERSONATE);
    EXPECT_EQ(platform::driver::com_security()->authn_level, RPC_C_AUTHN_LEVEL_DEFAULT);
    {
      windows_grabber second;
      EXPECT_EQ(windows_grabber::com_users(), 2);
      EXPECT_EQ(platform::driver::com_initializations(), 1);
    }
    EXPECT_EQ(platform::driver::com_initializations(), 1);
  }
  EXPECT_EQ(windows_grabber::com_users(), 0);
  EXPECT_EQ(platform::driver::com_initializations(), 0);
  const std::string text = log();
  EXPECT_LT(text.find("[grabber]ctor"), text.find("[windows_grabber]ctor"));
  EXPECT_LT(text.find("[windows_grabber]dtor"), text.find("[grabber]dtor"));
}

TEST_F(WindowsGrabber, AFailedComSetUpIsLoggedAndHoldsNothing) {
  platform::driver::fail("CoInitializeEx", RPC_E_CHANGED_MODE, 1);
  {
    windows_grabber failed;
    EXPECT_EQ(windows_grabber::com_users(), 0);
  }
  EXPECT_TRUE(logged(LOG_WARNINGS, "[windows_grabber]Failed to initialize COM library. Error code = -2147417850"));
  EXPECT_EQ(windows_grabber::com_users(), 0);  // the destructor gave nothing back

  // Security set by someone else first: the set-up is undone again.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ASSERT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 0, 3, nullptr, 0, nullptr), S_OK);
  {
    windows_grabber late;
    EXPECT_EQ(windows_grabber::com_users(), 0);
    EXPECT_EQ(platform::driver::com_initializations(), 1);
  }
  EXPECT_TRUE(logged(LOG_WARNINGS, "[windows_grabber]Failed to initialize security. Error code = -2147417831"));
  CoUninitialize();
}

TEST_F(WindowsGrabber, AStoreApplicationIsTheHostedProcessNotItsHost) {
  windows_grabber grabber;
  HWND host = show(100, "ApplicationFrameHost.exe", "Calculator");
  platform::driver::add_window({.pid = 100, .parent = host});
  HWND app = platform::driver::add_window({.pid = 200, .parent = host});
  platform::driver::add_window({.pid = 100, .parent = app});
  platform::driver::add_process({200, "CalculatorApp.exe", "\\Program Files\\WindowsApps\\CalculatorApp.exe"});
  EXPECT_EQ(grabber.get_process_id(), "200");
  EXPECT_EQ(grabber.get_process_name(), "CalculatorApp.exe");
  EXPECT_EQ(grabber.get_process_path(), "\\Program Files\\WindowsApps\\CalculatorApp.exe");
  EXPECT_TRUE(logged(LOG_DEBUG_STATEMENTS,
                     "[windows_grabber:get_process_name_or_filename]GetModuleBaseName result = CalculatorApp.exe"));

  // The host's window stays in front while another application takes it.
  platform::driver::remove_window(app);
  platform::driver::add_window({.pid = 201, .parent = host});
  platform::driver::add_process({201, "Photos.exe", "\\Program Files\\WindowsApps\\Photos.exe"});
  EXPECT_EQ(grabber.get_process_id(), "201");
  EXPECT_EQ(grabber.get_process_name(), "Photos.exe");

  // A host whose name could not be found yet is looked at again.
  HWND unnamed = platform::driver::add_window({.pid = 102});
  platform::driver::add_window({.pid = 202, .parent = unnamed});
  platform::driver::set_foreground_window(unnamed);
  EXPECT_EQ(grabber.get_process_id(), "102");
  platform::driver::add_process({102, "ApplicationFrameHost.exe", "\\Windows\\ApplicationFrameHost.exe"});
  EXPECT_EQ(grabber.get_process_id(), "202");

  HWND lonely = show(101, "wsahost.exe", "Android");
  platform::driver::add_window({.pid = 101, .parent = lonely});
  EXPECT_EQ(grabber.get_process_id(), "101");
}

TEST_F(WindowsGrabber, NoForegroundWindowGivesProcessZero) {
  windows_grabber grabber;
  EXPECT_EQ(grabber.get_process_id(), "0");
  EXPECT_EQ(grabber.get_window_title(), "");
  // Process 0 does not open: the name comes from WMI.
  EXPECT_EQ(grabber.get_process_name(), "System Idle Process");
  EXPECT_TRUE(logged(LOG_USER_4, "[windows_grabber]:get_process_name_or_filename_wmi System Idle Process"));
  EXPECT_EQ(grabber.get_process_path(), "");
}

TEST_F(WindowsGrabber, ProcessesWhoseModulesCannotBeReadAreNamedThroughWmi) {
  windows_grabber grabber;
  show(300, "MsMpEng.exe", "", process_access::denied);
  EXPECT_EQ(grabber.get_process_path(), "");  // cannot be opened at all
  EXPECT_EQ(grabber.get_process_name(), "MsMpEng.exe");
  EXPECT_EQ(grabber.get_process_name_wmi("ignored"), "MsMpEng.exe");

  show(301, "old32.exe", "", process_access::no_modules);
  EXPECT_EQ(grabber.get_process_name(), "old32.exe");
  EXPECT_EQ(grabber.get_process_path(), "\\Apps\\old32.exe");
}

TEST_F(WindowsGrabber, TheFileVersionIsTheProductVersion) {
  windows_grabber grabber;
  show(400, "tool.exe");
  EXPECT_EQ(grabber.get_file_version(false), "2.0.0.0");  // no version resource
  platform::driver::set_file_version("\\Apps\\tool.exe", {1, 2, 3, 4}, {5, 6, 7, 8});
  EXPECT_EQ(grabber.get_file_version(false), "1.2.3.4");
  platform::driver::fail("VerQueryValueW", ERROR_RESOURCE_TYPE_NOT_FOUND, 1);
  EXPECT_EQ(grabber.get_file_version(false), "2.0.0.0");

  EXPECT_EQ(grabber.get_file_version(true), "2.0.0.0");
  std::wstring own(MAX_PATH, L'\0');
  own.resize(GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  platform::driver::set_file_version(std::string(own.begin(), own.end()), {3, 4, 2, 5}, {3, 4, 2, 0});
  EXPECT_EQ(grabber.get_file_version(true), "3.4.2.5");
}

TEST_F(WindowsGrabber, AModalDialogGivesItsDisabledOwnersTitle) {
  windows_grabber grabber;
  struct case_ {
    const char* owner_title;
    bool owner_enabled;
    const char* expected;
  };
  for (const auto& c : std::vector<case_>{{"Report.docx - Writer", false, "Report.docx - Writer"},
                                          {"", false, "Save As"},
                                          {"Report.docx - Writer", true, "Save As"}}) {
    SCOPED_TRACE(c.expected);
    HWND owner = platform::driver::add_window({.pid = 5, .title = c.owner_title, .enabled = c.owner_enabled});
    HWND dialog = platform::driver::add_window({.pid = 5, .title = "Save As", .owner = owner});
    platform::driver::set_foreground_window(dialog);
    EXPECT_EQ(grabber.get_window_title(), c.expected);
  }
}

// Titles (1,024 units with the zero) and module names and paths (260) are cut
// at their buffer's end; a character outside the Basic Multilingual Plane
// there loses both its halves, never one.
TEST_F(WindowsGrabber, TextsCutAtTheirBufferEndKeepOnlyWholeCharacters) {
  windows_grabber grabber;
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: two units
  const auto a = [](std::size_t n) { return std::string(n, 'a'); };
  struct row {
    const char* what;
    std::string text;  // the window's title, the process's image name and its path
    std::string title, name, path;
  };
  const row rows[] = {
      {"a pair across the title's end", a(1022) + face + "!", a(1022), "", ""},
      {"a pair just inside the title's end", a(1021) + face, a(1021) + face, "", ""},
      {"a pair across the name's end", a(258) + face, "", a(258), "\\" + a(258)},
      {"a pair just inside the name's end", a(257) + face, "", a(257) + face, "\\" + a(257)},
  };
  DWORD pid = 600;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const bool title_row = !r.title.empty();
    ++pid;
    platform::driver::add_process({pid, title_row ? "tool.exe" : r.text, "\\" + (title_row ? "tool.exe" : r.text)});
    HWND window = platform::driver::add_window({.pid = pid, .title = title_row ? r.text : "t"});
    platform::driver::set_foreground_window(window);
    if (title_row) {
      EXPECT_EQ(grabber.get_window_title(), r.title);
      // A modal dialog in front: the owner's title is read the same way.
      HWND dialog = platform::driver::add_window({.pid = pid, .title = "Save As", .owner = window});
      platform::driver::set_window_enabled(window, false);
      platform::driver::set_foreground_window(dialog);
      EXPECT_EQ(grabber.get_window_title(), r.title);
    } else {
      EXPECT_EQ(grabber.get_process_name(), r.name);
      EXPECT_EQ(grabber.get_process_path(), r.path);
    }
  }
}

TEST_F(WindowsGrabber, UserAndComputerNames) {
  windows_grabber grabber;
  platform::driver::set_user_name("alice");
  platform::driver::set_computer_name("DESK-42");
  EXPECT_EQ(grabber.get_user_name(), "alice");
  EXPECT_TRUE(logged(LOG_USER_4, "[windows_grabber]user_name: alice"));
  EXPECT_EQ(grabber.get_computer_name(), "DESK-42");

  // Under the system account the console session's user counts.
  platform::driver::set_user_name("SYSTEM");
  platform::driver::set_session(3, "bob");
  platform::driver::set_console_session(3);
  EXPECT_EQ(grabber.get_user_name(), "bob");
  EXPECT_TRUE(logged(LOG_USER_4, "[windows_grabber]wts_user_name: bob"));
  platform::driver::set_console_session(WTS_NO_CONSOLE_SESSION);
  EXPECT_EQ(grabber.get_user_name(), "SYSTEM");

  platform::driver::fail("GetUserNameW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(grabber.get_user_name(), "");
  EXPECT_TRUE(logged(LOG_USER_4, "[windows_grabber]user_name: Access is denied.\r\n"));
  platform::driver::fail("GetComputerNameW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(grabber.get_computer_name(), "");
}

TEST_F(WindowsGrabber, MachineQuestionsComeFromWmiWithTheirDefaults) {
  windows_grabber grabber;
  platform::driver::set_wmi_instances("Win32_ComputerSystem",
                                      {{{"Manufacturer", platform::driver::wmi_value{"Contoso"}},
                                        {"Model", std::nullopt},
                                        {"SystemType", platform::driver::wmi_value{"  "}}}});
  EXPECT_EQ(grabber.get_manufacturer(), "Contoso");
  EXPECT_EQ(grabber.get_system_type(), "Windows OS");  // blank
  EXPECT_EQ(grabber.get_os_version(), "10.0.19045");

  // A null property: the Get line with hres 0, then the attempt line.
  EXPECT_EQ(grabber.get_model(), "Desktop Client");
  const std::string get_line = ":2:[windows_grabber::pclsObj->Get]Query for processes failed. hres: 0\n";
  const std::string attempt =
      ":2:[windows_grabber:query_wmi] Attempting query \"SELECT * FROM Win32_ComputerSystem\" for property \"model\"\n";
  ASSERT_NE(log().find(get_line), std::string::npos);
  EXPECT_LT(log().find(get_line), log().find(attempt));

  platform::driver::set_wmi_instances("Win32_OperatingSystem", {{{"BuildNumber", platform::driver::wmi_value{"1"}}}});
  EXPECT_EQ(grabber.get_os_version(), "Windows");  // no such property
  EXPECT_TRUE(logged(LOG_ERRORS, "[windows_grabber::pclsObj->Get]Query for processes failed. hres: -2147217406"));
  EXPECT_EQ(platform::driver::com_initializations(), 1);  // each query undid its own set-up
}

TEST_F(WindowsGrabber, EveryWmiFailureIsLoggedWithItsHresult) {
  struct case_ {
    const char* call;
    HRESULT code;
    const char* line;
  };
  for (const auto& c : std::vector<case_>{
           {"CoCreateInstance", REGDB_E_CLASSNOTREG,
            "[windows_grabber:CoCreateInstance]Failed to create IWbemLocator object. hres: -2147221164"},
           {"IWbemLocator::ConnectServer", WBEM_E_INVALID_NAMESPACE,
            "[windows_grabber::locator->ConnectServer]Could not connect. hres: -2147217394"},
           {"IWbemServices::ExecQuery", WBEM_E_INVALID_QUERY,
            "[windows_grabber::service->ExecQuery] Query for processes failed. hres: -2147217385"},
           {"IEnumWbemClassObject::Next", WBEM_E_FAILED,
            "[windows_grabber::pEnumerator] Query for processes failed.hres:  -2147217407"},
       }) {
    SCOPED_TRACE(c.call);
    debug_log::truncate();
    platform::driver::fail(c.call, c.code, 1);
    EXPECT_EQ(windows_grabber::query_wmi("SELECT * FROM Win32_ComputerSystem", "manufacturer"), "");
    EXPECT_TRUE(logged(LOG_ERRORS, c.line));
    EXPECT_NE(log().find("Attempting query"), std::string::npos);
    EXPECT_EQ(platform::driver::live_com_objects(), 0);
  }
  // On a thread without COM the query sets it up and takes it down itself.
  std::string answer;
  int left = -1;
  std::thread([&] {
    answer = windows_grabber::query_wmi("SELECT * FROM Win32_ComputerSystem", "Manufacturer");
    left = platform::driver::com_initializations();
  }).join();
  EXPECT_EQ(answer, "System manufacturer");
  EXPECT_EQ(left, 0);
}

}  // namespace

// Starting another program: recorded, and run when a test names a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using ProcessCreation = qv_test::sandboxed_test;

TEST_F(ProcessCreation, ACallIsRecordedAndRunsTheStandInProgram) {
  const std::string installer = box.root() + "/AppData/Local/Temp/Setup.exe";
  qv_test::write_file(installer, "MZ");
  const std::string script = box.root() + "/installer.sh";
  qv_test::write_file(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/ran.txt\"\nexit 3\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  platform::driver::run_created_processes_with(script);

  std::wstring line = L"\"";
  for (char c : installer) line += static_cast<wchar_t>(c);
  line += L"\" /CURRENTUSER /LOG=\"C:\\x y\\installer.log\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_EQ(platform::driver::wait_for_created_processes(), std::vector<int>{3});
  EXPECT_EQ(qv_test::read_file(box.root() + "/ran.txt"), "/CURRENTUSER|/LOG=C:\\x y\\installer.log|");

  auto created = platform::driver::created_processes();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].command_line, line);
  EXPECT_TRUE(created[0].started);
}

TEST_F(ProcessCreation, AMissingProgramIsFileNotFound) {
  std::wstring line = L"\\nowhere\\setup /VERYSILENT";
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  auto created = platform::driver::created_processes();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].program, L"\\nowhere\\setup.exe");
  EXPECT_FALSE(created[0].started);
}

TEST_F(ProcessCreation, AProgramSomeoneWritesDoesNotStart) {
  const std::string installer = box.root() + "/Setup.exe";
  qv_test::write_file(installer, "MZ");
  std::wstring name;
  for (char c : installer) name += static_cast<wchar_t>(c == '/' ? '\\' : c);
  struct {
    DWORD access, share;
    bool starts;
  } holders[] = {
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
      {GENERIC_READ, FILE_SHARE_WRITE, false},  // shares no reading
      {GENERIC_READ, FILE_SHARE_READ, true},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.access);
    platform::driver::reset_desktop();
    HANDLE held = CreateFileW(name.c_str(), h.access, h.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::wstring line = L"\"" + name + L"\" /VERYSILENT";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(name.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    EXPECT_EQ(started != FALSE, h.starts);
    if (started) {
      CloseHandle(info.hProcess);
      CloseHandle(info.hThread);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    ASSERT_EQ(platform::driver::created_processes().size(), 1u);
    EXPECT_EQ(platform::driver::created_processes()[0].started, h.starts);
    EXPECT_TRUE(CloseHandle(held));
  }
}

TEST_F(ProcessCreation, CrashReporterCallsAreRecordedInOrder) {
  sentry_options_t* options = sentry_options_new();
  sentry_options_set_release(options, "Quorvel@3.4.2.5");
  sentry_options_set_handler_pathw(options, L"/x/crashpad_handler.exe");
  sentry_options_set_debug(options, 1);
  EXPECT_EQ(sentry_init(options), 0);
  auto calls = platform::driver::crash_reporter_calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[1].call, "sentry_options_set_release");
  EXPECT_EQ(calls[1].value, "Quorvel@3.4.2.5");
  EXPECT_EQ(calls[2].value, "/x/crashpad_handler.exe");
  EXPECT_EQ(calls[3].value, "1");
  EXPECT_EQ(calls[4].call, "sentry_init");
}

TEST_F(ProcessCreation, AStartedProgramRunsUntilTheDriverEndsIt) {
  const std::string program = box.root() + "/Tool.exe";
  qv_test::write_file(program, "MZ");
  std::wstring line = L"\"";
  for (char c : program) line += static_cast<wchar_t>(c == '/' ? '\\' : c);
  line += L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  DWORD waited = WAIT_FAILED;
  std::thread waiter([&] { waited = WaitForSingleObject(info.hProcess, INFINITE); });
  ASSERT_TRUE(platform::driver::finish_created_process(0, 7));
  waiter.join();
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(platform::driver::finish_created_process(0, 8));  // it has ended
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));

  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_FAILED);  // closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace

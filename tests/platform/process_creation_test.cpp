// Starting another program: recorded, and run when a test names a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace

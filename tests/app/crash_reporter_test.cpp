// The crash reporter's set-up against the stand-in's record of the SDK's
// calls: which calls, in which order, with which values.
#include "app/crash_reporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/deployment.h"
#include "core/version.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

namespace driver = platform::driver;
using testing::ElementsAre;

std::vector<std::string> recorded() {
  std::vector<std::string> calls;
  for (const auto& c : driver::crash_reporter_calls())
    calls.push_back(c.value.empty() ? c.call : c.call + " " + c.value);
  return calls;
}

using CrashReporter = qv_test::sandboxed_test;

TEST_F(CrashReporter, SetsTheClientsOptionsInOrderAndStartsTheReporter) {
  // A user folder beyond ASCII: the paths go to the SDK as UTF-16.
  const std::string local = "/home/J\xC3\xB6rg/AppData/Local";
  driver::answer("SHGetKnownFolderPath", L"\\home\\J\u00F6rg\\AppData\\Local");
  EXPECT_EQ(init_crash_reporter(), 0);
  EXPECT_THAT(
      recorded(),
      ElementsAre("sentry_options_new", std::string("sentry_options_set_dsn ") + deployment::crash_report_dsn,
                  std::string("sentry_options_set_release Quorvel@") + qv::version,
                  "sentry_options_set_database_pathw " + local + "/QuorvelData/.sentry-native",
                  "sentry_options_set_handler_pathw " + box.root() + "/Program Files/Quorvel/crashpad_handler.exe",
                  "sentry_options_set_auto_session_tracking 1", "sentry_options_set_debug 1",
                  "sentry_options_set_system_crash_reporter_enabled 1", "sentry_init"));
  EXPECT_EQ(std::string("Quorvel@") + qv::version, "Quorvel@3.4.2.5");
  EXPECT_TRUE(
      std::regex_match(deployment::crash_report_dsn, std::regex("https://[0-9a-f]{32}@[a-z0-9.-]+\\.[a-z]+/[0-9]+")));
}

TEST_F(CrashReporter, AReporterThatFailsToStartIsOnlyItsResult) {
  driver::fail("sentry_init", 7, 1);
  EXPECT_EQ(init_crash_reporter(), 7);
  EXPECT_EQ(recorded().back(), "sentry_init");
  EXPECT_EQ(recorded().size(), 9u);
}

// Windows allows a folder name with an unpaired surrogate; its UTF-8 form
// (three bytes for the surrogate) converts back, and the SDK gets the folder.
TEST_F(CrashReporter, ADataFolderWithALoneSurrogateReachesTheReporter) {
  driver::answer("SHGetKnownFolderPath", std::wstring(L"\\home\\J") + wchar_t(0xD800) + L"rg\\AppData\\Local");
  EXPECT_EQ(init_crash_reporter(), 0);
  // The driver's record shows the surrogate as U+FFFD.
  EXPECT_THAT(recorded(), testing::Contains("sentry_options_set_database_pathw /home/J\xEF\xBF\xBDrg/AppData/Local/"
                                            "QuorvelData/.sentry-native"));
  EXPECT_EQ(recorded().back(), "sentry_init");
}

}  // namespace

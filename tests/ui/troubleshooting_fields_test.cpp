// The troubleshooting window's fields over the stand-in's desktop, as the
// real scanner sees it: every field at the first visible refresh, then only
// what changed; the application used before while the client's own window is
// in front; the check boxes when the level changes; no credential shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/activities_manager.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/detail/scanning_settings.h"
#include "tracking/focus_manager.h"
#include "tracking/scanner.h"
#include "ui/troubleshooting_fields.h"
#include "ui/ui.h"

namespace {

using strings = std::vector<std::string>;
using testing::ElementsAre;
using testing::IsEmpty;

class TroubleshootingFields : public qv_test::sandboxed_test {
 protected:
  TroubleshootingFields() : shell(qv_test::recording_ui::install()), cfg(config::instance()) {
    qv_test::allow_scanning();
    cfg.window_titles_enabled.set(true);
    cfg.url_source.set("");
    cfg.browser_support_changed.set(false);
    FocusManager::instance().resetForTests();
    platform::driver::set_user_name("ada");
    platform::driver::set_computer_name("ADA-PC");
    platform::driver::set_file_version("\\Apps\\notepad.exe", {10, 0, 1, 2}, {10, 0, 1, 2});
    platform::driver::set_file_version("\\Apps\\quorvel.exe", {3, 4, 2, 5}, {3, 4, 2, 5});
    scan = std::make_unique<scanner>(activities);
    shell.help_visible = true;
  }
  ~TroubleshootingFields() override {
    scan.reset();
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
  }

  // A window comes to the front and the next scan pass sees it.
  HWND bring_up(DWORD pid, const std::string& image, const std::string& title) {
    const HWND window = desk.show(pid, image, title);
    desk.wait(1);
    scan->scan();
    return window;
  }
  // One refresh; the window's field operations it made, "name=value".
  strings refresh() {
    shell.clear_calls();
    shell.refresh_troubleshooting();
    strings fields;
    for (const auto& c : shell.calls())
      if (c.slot >= 34 && c.slot <= 43) fields.push_back(c.name + "=" + (c.arguments.empty() ? "" : c.arguments[0]));
    return fields;
  }
  static strings all_fields(const std::string& idle, const std::string& url_source, const std::string& application,
                            const std::string& version, const std::string& title) {
    return {"set_help_idle_time=" + idle,
            "set_help_url_source=" + url_source,
            "set_help_debug_log_location=" + debug_log_file_path(),
            "set_help_os_username=ada",
            "set_help_machine_name=ADA-PC",
            "set_help_application_name=" + application,
            "set_help_application_version=" + version,
            "set_help_window_title=" + title,
            "set_help_extended_info="};
  }

  qv_test::scan_desktop desk;
  qv_test::recording_ui& shell;
  config& cfg;
  std::shared_ptr<qv::activities_manager> activities = std::make_shared<qv::activities_manager>();
  std::unique_ptr<scanner> scan;
};

TEST_F(TroubleshootingFields, FirstVisibleRefreshFillsEveryFieldThenOnlyWhatChanged) {
  const HWND notepad = bring_up(100, "notepad.exe", "notes.txt - Notepad");
  shell.help_visible = false;
  EXPECT_THAT(refresh(), IsEmpty());

  shell.help_visible = true;
  desk.wait(42, false);
  EXPECT_EQ(refresh(), all_fields("42", "", "notepad.exe", "10.0.1.2", "notes.txt - Notepad"));

  // Nothing changed: the idle time and the address's source only.
  desk.wait(3, false);
  EXPECT_THAT(refresh(), ElementsAre("set_help_idle_time=45", "set_help_url_source="));

  platform::driver::set_window_title(notepad, "todo.txt - Notepad");
  desk.wait(1);
  scan->scan();
  EXPECT_EQ(refresh(), all_fields("0", "", "notepad.exe", "10.0.1.2", "todo.txt - Notepad"));
}

TEST_F(TroubleshootingFields, WhileTheClientIsInFrontTheFieldsKeepTheApplicationUsedBefore) {
  bring_up(100, "notepad.exe", "notes.txt - Notepad");
  refresh();
  bring_up(200, "quorvel.exe", "Quorvel Troubleshooting");
  EXPECT_THAT(refresh(), ElementsAre("set_help_idle_time=0"));

  // Another application and back to the dialog: the fields show the other one.
  bring_up(300, "calc.exe", "Calculator");
  EXPECT_EQ(refresh(), all_fields("0", "", "calc.exe", "2.0.0.0", "Calculator"));
  bring_up(200, "quorvel.exe", "Quorvel Troubleshooting");
  EXPECT_THAT(refresh(), ElementsAre("set_help_idle_time=0"));
  bring_up(100, "notepad.exe", "notes.txt - Notepad");
  EXPECT_EQ(refresh(), all_fields("0", "", "notepad.exe", "10.0.1.2", "notes.txt - Notepad"));
}

TEST_F(TroubleshootingFields, OpeningTheWindowFillsEveryFieldEvenWithTheClientInFront) {
  bring_up(200, "quorvel.exe", "Quorvel Troubleshooting");
  // The scanner names the client's own windows by its fixed title.
  EXPECT_EQ(refresh(), all_fields("0", "", "quorvel.exe", "3.4.2.5", "Quorvel"));
  EXPECT_THAT(refresh(), ElementsAre("set_help_idle_time=0"));
}

TEST_F(TroubleshootingFields, OnlyTheClientsOwnNamesCount) {
  for (const char* name : {"quorvel", "quorvel.exe", "quorvel.app"}) EXPECT_TRUE(qv::is_client_process(name)) << name;
  for (const char* name : {"Quorvel.exe", "quorvel.exe ", "quorvelx.exe", "", "notepad.exe"})
    EXPECT_FALSE(qv::is_client_process(name)) << name;
}

TEST_F(TroubleshootingFields, TheBoxesFollowTheLevelWhenItChanges) {
  cfg.debug_log_level.set(LOG_ALWAYS | LOG_ERRORS | LOG_NETWORK);
  refresh();
  EXPECT_THAT(shell.first_arguments_of("debug_log_level_changed"), ElementsAre(std::to_string(0x83)));
  EXPECT_EQ(shell.count("set_log_errors_checked"), 1u);
  EXPECT_TRUE(shell.log_boxes[0]);
  EXPECT_TRUE(shell.log_boxes[6]);
  EXPECT_FALSE(shell.log_boxes[1]);

  refresh();
  EXPECT_EQ(shell.count("set_log_errors_checked"), 0u);
  EXPECT_EQ(shell.count("debug_log_level_changed"), 0u);

  cfg.debug_log_level.set(LOG_ERRORS | LOG_USER_4);
  refresh();
  EXPECT_THAT(shell.first_arguments_of("debug_log_level_changed"), ElementsAre(std::to_string(0x8002)));
  EXPECT_FALSE(shell.log_boxes[6]);
  EXPECT_TRUE(shell.log_boxes[12]);
}

TEST_F(TroubleshootingFields, ShowNoCredential) {
  cfg.data_key.set("data-key-0123456789");
  bring_up(100, "notepad.exe", "key data-key-0123456789 - Notepad");
  const strings fields = refresh();
  EXPECT_THAT(fields, testing::Contains("set_help_window_title=key [redacted] - Notepad"));
  for (const std::string& field : fields) EXPECT_THAT(field, testing::Not(testing::HasSubstr("data-key-0123456789")));
}

TEST_F(TroubleshootingFields, ThePeriodicStepRefreshesAfterTheLoggingStateAndBeforeTheSupportText) {
  cfg.debug_log_level.set(LOG_ERRORS | LOG_USER_INTERFACE);
  debug_log::init();
  shell.initialized = true;
  bring_up(100, "notepad.exe", "notes.txt - Notepad");
  shell.clear_calls();
  shell.event_handler();
  strings order;
  for (const auto& c : shell.calls())
    if (c.name == "set_help_window_title" || c.name == "set_help_info_text") order.push_back(c.name);
  EXPECT_THAT(order, ElementsAre("set_help_window_title", "set_help_info_text"));
  strings steps;
  for (const std::string& line : qv_test::log_lines())
    for (const char* step :
         {"before check_unpause_alert", "before refresh_troubleshooting", "before refresh_help_info"})
      if (line.ends_with(std::string("[ui:event_handler]") + step)) steps.push_back(step);
  EXPECT_THAT(steps,
              ElementsAre("before check_unpause_alert", "before refresh_troubleshooting", "before refresh_help_info"));
}

}  // namespace

#include "app/run_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_requests.h"
#include "core/version.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "ui/ui.h"
#include "ui/windows/windows_ui.h"

namespace {

class RunClient : public qv_test::sandboxed_test {
 protected:
  ~RunClient() override {
    qv::install_ui_requests(nullptr);
    qv::ui::set_shell_maker(nullptr);
    qv::ui::set_instance_for_tests(nullptr);
  }
};

TEST_F(RunClient, StartUpInstallsTheShellAndTheInterfaceForTheLayersBelow) {
  qv::install_ui_requests(nullptr);
  qv::ui::set_shell_maker(nullptr);
  ASSERT_EQ(qv::run_client(), 0);
  EXPECT_TRUE(qv_test::log_contains(std::string("[main] Quorvel client ") + qv::version + " starting"));
  EXPECT_TRUE(qv_test::log_contains("[main] Quorvel client stopping"));

  // The shell's maker is the one asked for the process-wide object: the
  // Windows shell, set up with its assistant window.
  auto* windows_shell = dynamic_cast<qv::windows_ui*>(qv::ui::instance());
  ASSERT_NE(windows_shell, nullptr);
  EXPECT_TRUE(windows_shell->running);
  EXPECT_TRUE(platform::driver::program_window_of(windows_shell->_hwnd_assistant));

  // What tracking asks reaches the interface object of the moment.
  qv::ui::set_instance_for_tests(std::make_unique<qv_test::recording_ui>());
  auto& shell = static_cast<qv_test::recording_ui&>(*qv::ui::instance());
  qv::current_ui_requests()->open_url("https://web.example/blocked");
  EXPECT_EQ(shell.first_arguments_of("ux_open_url"), std::vector<std::string>{"https://web.example/blocked"});
}

}  // namespace

// The assistant's own threads with the shell looping on its thread: a quit
// while the first showing's cache refresh or the bootstrapper's wait runs
// ends the loop only after that thread has ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/windows/windows_system.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/detail/running_shell.h"

namespace {

namespace driver = platform::driver;
using qv_test::eventually;

class AssistantThreads : public qv_test::running_shell_test {
 protected:
  qv::windows_ui* shell() const { return static_cast<qv::windows_ui*>(qv::ui::instance()); }
  // Quit as the loop sees it; true once the loop waits for the threads.
  bool quit_and_wait_for_threads() {
    PostMessageW(window(), WM_QUIT, 0, 0);
    return eventually([] { return qv_test::log_contains("waiting for the assistant's threads to end"); });
  }
};

TEST_F(AssistantThreads, AQuitDuringTheFirstShowRefreshEndsTheLoopOnlyAfterIt) {
  std::atomic<bool> answer{false};
  auto page = qv_fake::reply::text(200, "<!doctype html><html></html>\n", "text/html");
  page.released = [&answer] { return answer.load(); };
  fake.queue(qv_fake::operation::cache_qvx_assistant_html, page);
  start_shell();
  // The shell's thread sets its web-view-ready flag before it starts the
  // first navigation; the flag itself is that thread's alone.
  ASSERT_TRUE(until([] {
    const auto view = driver::web_view();
    return view && !view->navigations.empty();
  }));
  shell()->on_balloon_click();  // the assistant opens at the next step
  ASSERT_TRUE(until([&] { return fake.request_count(qv_fake::operation::cache_qvx_assistant_html) == 1; }));

  ASSERT_TRUE(quit_and_wait_for_threads());
  EXPECT_FALSE(loop_result()) << "the refresh still runs";
  answer = true;
  ASSERT_TRUE(eventually([&] { return loop_result().has_value(); }));
  EXPECT_TRUE(qv_test::log_contains("[windows_ui]ASSISTANT: first-show refresh succeeded"));
}

TEST_F(AssistantThreads, AQuitDuringTheInstallEndsTheLoopOnlyAfterTheBootstrapperEnded) {
  driver::remove_web_view_runtime();
  qv_test::write_file(windows_system::get_executable_directory() + "/MicrosoftEdgeWebview2Setup.exe", "MZ");
  start_shell();
  ASSERT_TRUE(until([&] { return driver::program_window_of(window()).value().visible; }));
  ASSERT_TRUE(driver::click_control(GetDlgItem(window(), qv::resource::panel_first_button)));
  ASSERT_TRUE(eventually([] { return !driver::created_processes().empty(); }));

  ASSERT_TRUE(quit_and_wait_for_threads());
  EXPECT_FALSE(loop_result()) << "the installer still runs";
  ASSERT_TRUE(driver::bootstrapper_installs_runtime(0, true));
  ASSERT_TRUE(eventually([&] { return loop_result().has_value(); }));
  EXPECT_TRUE(qv_test::log_contains("[windows_ui]WEBVIEW2: bootstrapper exit code 0"));
}

}  // namespace

// Showing the assistant: the first showing of a ready web view reloads the
// page and refreshes the cache once, later ones do neither; a window
// destroyed behind the shell's back is replaced with a new web view; a
// runtime found missing shows the panel every time the user asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/eventually.h"
#include "ui/windows/detail/assistant_fixture.h"

namespace {

namespace driver = platform::driver;

class AssistantShowing : public qv_test::assistant_test {
 protected:
  static std::size_t reloads() {
    std::size_t n = 0;
    for (const auto& d : driver::web_view_documents())
      n += static_cast<std::size_t>(
          std::count(d.scripts_executed.begin(), d.scripts_executed.end(), L"location.reload();"));
    return n;
  }
};

TEST_F(AssistantShowing, OnlyTheFirstShowingReloadsThePageAndRefreshesTheCache) {
  open_page();
  shell->show_assistant_window();
  shell->join_assistant_threads();  // the refresh has run
  EXPECT_EQ(reloads(), 1u);
  EXPECT_EQ(fake.request_count(qv_fake::operation::cache_qvx_assistant_html), 1u);
  EXPECT_TRUE(qv_test::log_contains("[windows_ui]ASSISTANT: first-show refresh succeeded"));
  EXPECT_TRUE(driver::program_window_of(window())->visible);
  EXPECT_GT(view().focus_moves, 0);

  shell->hide_assistant_window();
  shell->show_assistant_window();
  shell->join_assistant_threads();
  EXPECT_EQ(reloads(), 1u);
  EXPECT_EQ(fake.request_count(qv_fake::operation::cache_qvx_assistant_html), 1u);
}

TEST_F(AssistantShowing, AWindowDestroyedBehindItsBackIsReplacedWithANewWebView) {
  open_page();
  const HWND old = window();
  SetWindowLongPtrW(old, GWLP_USERDATA, 0);  // no longer the shell's
  DestroyWindow(old);
  shell->show_assistant_window();
  EXPECT_TRUE(qv_test::log_contains("[windows_ui:show_assistant_window] Resetting stale assistant window handle"));
  ASSERT_NE(window(), nullptr);
  EXPECT_NE(window(), old);
  driver::pump_messages();
  EXPECT_EQ(driver::web_view_count(), 2u);
  EXPECT_EQ(view().parent, window());
  EXPECT_TRUE(shell->webview_ready);
  EXPECT_EQ(top_document()->uri, page_url());
}

TEST_F(AssistantShowing, WithTheRuntimeMissingEveryShowingShowsThePanel) {
  driver::remove_web_view_runtime();
  make_shell();
  shell->hide_assistant_window();
  for (int i = 0; i < 2; ++i) {
    shell->show_assistant_window();
    EXPECT_EQ(shell->setup_state, 2);
    EXPECT_TRUE(driver::program_window_of(window())->visible);
    shell->hide_assistant_window();
  }
  EXPECT_EQ(driver::web_view_count(), 0u);
}

}  // namespace

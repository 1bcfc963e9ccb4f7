// The assistant window's size, place and colours over the fake engine: the
// first placement in the work area's top right, growing in two steps (the
// web view at once, the window on the page's acknowledgement within 4 px or
// after 120 ms), shrinking at once, sizes clamped, a minimised window
// restored, and the light and dark colours.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ui/windows/detail/assistant_fixture.h"

namespace {

namespace driver = platform::driver;

// A client rectangle starts at 0,0, so its right and bottom are the client width and height;
// several tests below read them that way.
RECT client_of(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

class AssistantSize : public qv_test::assistant_test {
 protected:
  // Scales a 1920 by 1080 screen, so 144 DPI gives 2880 by 1620. The work area ends 40 pixels
  // above the bottom at either DPI, as that strip is not scaled.
  void at_dpi(UINT dpi) {
    const LONG w = MulDiv(1920, static_cast<int>(dpi), 96);
    const LONG h = MulDiv(1080, static_cast<int>(dpi), 96);
    driver::set_monitors({{RECT{0, 0, w, h}, RECT{0, 0, w, h - 40}, dpi}});
  }
  void shown() {
    open_page();
    shell->show_assistant_window();
    driver::pump_messages();
  }
  // Only posts the message: the shell acts on it once the messages are pumped. The sizes are
  // device pixels.
  static bool page_acknowledges(int width, int height) {
    return driver::page_posts_web_message(L"{\"event\":\"resize_frame_ready\",\"width\":" + std::to_wstring(width) +
                                          L",\"height\":" + std::to_wstring(height) + L"}");
  }
  RECT outer() const { return driver::program_window_of(window())->rect; }
};

TEST_F(AssistantSize, TheFirstPlacementIsTheDefaultSizeInTheTopRightOfTheWorkArea) {
  // Sizes and margin grow with the DPI: at 144, one and a half times 300, 200 and 20 gives 450,
  // 300 and 30.
  struct {
    UINT dpi;
    LONG client_width, client_height, margin;
  } cases[] = {{96, 300, 200, 20}, {144, 450, 300, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    at_dpi(c.dpi);
    // From the second case on, a shell is left from the case before; the page is reopened under
    // the new DPI so that a first placement is measured again.
    if (shell) reopen_page();
    shown();
    const RECT client = client_of(window());
    EXPECT_EQ(client.right - client.left, c.client_width);
    EXPECT_EQ(client.bottom - client.top, c.client_height);
    const RECT work = driver::monitors()[0].work;
    // The margin is measured from the outer frame, not the client area: at 144 DPI the right edge
    // is 2880 - 30 = 2850.
    EXPECT_EQ(outer().right, work.right - c.margin);
    EXPECT_EQ(outer().top, work.top + c.margin);
    EXPECT_EQ(view().bounds.right, c.client_width) << "the web view fills the client area";
    EXPECT_DOUBLE_EQ(view().rasterization_scale, c.dpi / 96.0);
    EXPECT_FALSE(view().detects_monitor_scale_changes);
  }
}

TEST_F(AssistantSize, GrowingAt144DpiSizesTheWebViewFirstAndTheWindowOnThePagesAcknowledgement) {
  at_dpi(144);
  shown();
  const RECT before = outer();
  shell->set_assistant_width(400);  // 600 device pixels
  const RECT bounds = view().bounds_set.back();
  EXPECT_EQ(bounds.right - bounds.left, 600);
  EXPECT_EQ(bounds.bottom - bounds.top, 300);
  EXPECT_EQ(outer().right - outer().left, before.right - before.left) << "the window waits for the page";
  ASSERT_TRUE(shell->resize_pending);

  // Five pixels off: another layout, ignored.
  ASSERT_TRUE(page_acknowledges(605, 300));
  // Without this pump the message would still be queued, and the next check would pass before the
  // shell had judged the size.
  driver::pump_messages();
  EXPECT_TRUE(shell->resize_pending);
  // Within four: the window follows.
  ASSERT_TRUE(page_acknowledges(596, 304));
  driver::pump_messages();
  EXPECT_FALSE(shell->resize_pending);
  // The window takes the pending 600, not the 596 the page reported.
  EXPECT_EQ(client_of(window()).right, 600);
  EXPECT_EQ(shell->resize_timer, 0u);
  EXPECT_GT(view().parent_moves, 0);

  // Without an acknowledgement the timer commits after 120 ms.
  shell->set_assistant_height(300);  // 450 device pixels
  // 119 ms and then 1 ms more pin the commit to 120 ms exactly; a single longer wait would also
  // accept a shorter timer.
  pass(119);
  EXPECT_TRUE(shell->resize_pending);
  pass(1);
  EXPECT_FALSE(shell->resize_pending);
  EXPECT_EQ(client_of(window()).bottom, 450);
  EXPECT_TRUE(
      qv_test::logged(LOG_USER_INTERFACE, "[windows_ui:assistant] resize ack timed out, committing pending size"));
}

TEST_F(AssistantSize, ShrinkingIsAtOnceAndSizesAreClampedToTheWorkArea) {
  shown();
  shell->set_assistant_width(100);
  EXPECT_FALSE(shell->resize_pending);
  EXPECT_EQ(shell->resize_timer, 0u);
  EXPECT_EQ(client_of(window()).right, 100);
  shell->set_assistant_width(0);
  EXPECT_EQ(shell->assistant_width, 1) << "stored as one pixel, not the default";

  // A page's absurd size: the window stays one margin inside the work area.
  shell->set_assistant_width(INT_MAX);
  shell->set_assistant_height(INT_MAX);
  // Both sizes grow and no page acknowledges them, so the timer has to run out before the window
  // is measured.
  pass(120);
  const RECT work = driver::monitors()[0].work;
  // One 20 pixel margin at 96 DPI: 1920 - 20 leaves 1900 for the outer width.
  EXPECT_EQ(outer().right - outer().left, work.right - work.left - 20);
  EXPECT_GE(outer().left, work.left);
  EXPECT_LE(outer().bottom, work.bottom);
}

TEST_F(AssistantSize, AMinimisedWindowIsRestoredWhenShown) {
  shown();
  ASSERT_TRUE(driver::minimize_window(window()));
  driver::pump_messages();
  shell->show_assistant_window();
  driver::pump_messages();
  EXPECT_FALSE(driver::program_window_of(window())->minimized);
  EXPECT_TRUE(driver::program_window_of(window())->visible);
}

TEST_F(AssistantSize, DarkModeChangesTheBrushTheWebViewsBackgroundAndTheTitleBar) {
  // The title bar attribute depends on the Windows build, so each case expects the dark flag under
  // its own number.
  struct {
    DWORD build;
    DWORD attribute;
  } cases[] = {{22631, 20}, {18362, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    driver::set_windows_build(c.build);
    if (shell) reopen_page();
    shown();
    shell->set_assistant_dark_mode(true);
    EXPECT_EQ(driver::brush_color(shell->dialog_brush), RGB(10, 10, 10));
    EXPECT_EQ(view().background.R, 10);
    EXPECT_EQ(view().background.A, 255);
    EXPECT_EQ(driver::window_attribute(window(), c.attribute), 1u);
    EXPECT_TRUE(driver::invalidated(window()).value_or(false));
    shell->set_assistant_dark_mode(false);
    // 0xFD is 253, the value the web view's background must match below.
    EXPECT_EQ(driver::brush_color(shell->dialog_brush), RGB(0xFD, 0xFD, 0xFD));
    EXPECT_EQ(view().background.G, 253);
    EXPECT_EQ(driver::window_attribute(window(), c.attribute), 0u);
    // The window must answer with the brush now in use, not the dark one it replaced.
    EXPECT_EQ(SendMessageW(window(), WM_CTLCOLORDLG, 0, 0), reinterpret_cast<LRESULT>(shell->dialog_brush));
  }
}

TEST_F(AssistantSize, WithoutDwmapiOnlyTheTitleBarKeepsItsColours) {
  // Removed before the window is made, so the whole set-up runs without the library.
  driver::remove_system_library(L"dwmapi.dll");
  shown();
  shell->set_assistant_dark_mode(true);
  EXPECT_TRUE(driver::dwm_calls().empty());
  EXPECT_EQ(driver::brush_color(shell->dialog_brush), RGB(10, 10, 10));
}

}  // namespace

// The thread's message queue as a message loop sees it: posts from any
// thread wake a waiting loop, timers and waits follow the tick count, the
// quit message ends the loop with its code, and a window's procedure runs on
// the window's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/eventually.h"
#include "support/sandbox.h"

namespace {

using MessageLoop = qv_test::sandboxed_test;
using qv_test::eventually;

constexpr DWORD wake_mask = QS_ALLINPUT | QS_POINTER | QS_TOUCH;
constexpr UINT quit_with = WM_USER + 1;     // wparam: the exit code
constexpr UINT which_thread = WM_USER + 2;  // answers the thread it runs on

std::atomic<bool> refuse_session_end{false};

LRESULT quitting_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QUERYENDSESSION && refuse_session_end) {
    qv_test::recording_procedure(window, message, wparam, lparam);
    return FALSE;
  }
  if (message == quit_with) {
    PostQuitMessage(static_cast<int>(wparam));
    return 0;
  }
  if (message == which_thread) return static_cast<LRESULT>(GetCurrentThreadId());
  return qv_test::recording_procedure(window, message, wparam, lparam);
}

HWND make_quitting_window() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &quitting_procedure;
  window_class.lpszClassName = L"QvQuitting";
  RegisterClassExW(&window_class);
  return CreateWindowExW(0, L"QvQuitting", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                         nullptr);
}

// A window thread looping as the client does: wait for input (at most
// `timeout` ms of the tick count), take and dispatch what came, until
// WM_QUIT.
struct loop_thread {
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> id{0};
  std::atomic<int> exit_code{-1};
  std::atomic<int> timeouts{0};
  std::atomic<int> timers{0};
  std::thread thread;

  explicit loop_thread(DWORD timeout, UINT timer_ms = 0) {
    thread = std::thread([this, timeout, timer_ms] {
      id = GetCurrentThreadId();
      HWND made = make_quitting_window();
      if (timer_ms) SetTimer(made, 1, timer_ms, nullptr);
      window = made;
      for (;;) {
        if (MsgWaitForMultipleObjectsEx(0, nullptr, timeout, wake_mask, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT)
          ++timeouts;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          if (message.message == WM_QUIT) {
            exit_code = static_cast<int>(message.wParam);
            return;
          }
          if (message.message == WM_TIMER) ++timers;
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
    });
    EXPECT_TRUE(eventually([this] { return window.load() != nullptr; }));
  }
  loop_thread(const loop_thread&) = delete;
  loop_thread& operator=(const loop_thread&) = delete;
  ~loop_thread() {
    if (thread.joinable()) quit(0);
  }
  // Handled once the loop has taken the message.
  bool handled(UINT message) const { return !qv_test::window_log().of(window, message).empty(); }
  void quit(int code) {
    PostMessageW(window, quit_with, static_cast<WPARAM>(code), 0);
    thread.join();
  }
};

TEST_F(MessageLoop, APostFromAnotherThreadWakesALoopWaitingOnAStoppedClock) {
  platform::driver::freeze_tick_count(5'000);
  loop_thread loop(25);  // 25 ms that never pass while the clock stands
  EXPECT_TRUE(PostMessageW(loop.window, WM_USER + 7, 42, 0));
  ASSERT_TRUE(eventually([&] { return loop.handled(WM_USER + 7); }));
  EXPECT_EQ(qv_test::window_log().of(loop.window, WM_USER + 7)[0].wparam, 42u);
  EXPECT_EQ(qv_test::window_log().of(loop.window, WM_USER + 7)[0].thread, loop.id.load());
  loop.quit(3);
  EXPECT_EQ(loop.exit_code.load(), 3);
  EXPECT_EQ(loop.timeouts.load(), 0);
}

TEST_F(MessageLoop, TimersAndTimeOutsFollowTheTickCountAndNothingElse) {
  platform::driver::freeze_tick_count(10'000);
  HWND window = qv_test::make_recording_window();
  ASSERT_EQ(SetTimer(window, 7, 100, nullptr), 7u);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  platform::driver::advance_tick_count(99);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "fired early";
  platform::driver::advance_tick_count(1);
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_TIMER);
  EXPECT_EQ(message.hwnd, window);
  EXPECT_EQ(message.wParam, 7u);
  // Taken, it starts over; a loop that comes late gets one WM_TIMER, not a backlog.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  platform::driver::advance_tick_count(1'000);
  EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(window, 7));
  EXPECT_FALSE(KillTimer(window, 7));
  platform::driver::advance_tick_count(1'000);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  // A loop waiting 25 ms times out when the clock has moved 25 ms, not before.
  loop_thread loop(25);
  platform::driver::advance_tick_count(24);
  PostMessageW(loop.window, WM_USER + 5, 0, 0);
  ASSERT_TRUE(eventually([&] { return loop.handled(WM_USER + 5); }));
  EXPECT_EQ(loop.timeouts.load(), 0);
  platform::driver::advance_tick_count(25);
  EXPECT_TRUE(eventually([&] { return loop.timeouts.load() >= 1; }));
}

TEST_F(MessageLoop, AWaitingLoopsTimerFiresWhenTheClockReachesIt) {
  platform::driver::freeze_tick_count(1'000);
  loop_thread loop(INFINITE, 4'000);
  platform::driver::advance_tick_count(3'999);
  PostMessageW(loop.window, WM_USER + 5, 0, 0);
  ASSERT_TRUE(eventually([&] { return loop.handled(WM_USER + 5); }));
  EXPECT_EQ(loop.timers.load(), 0);
  platform::driver::advance_tick_count(1);
  EXPECT_TRUE(eventually([&] { return loop.timers.load() == 1; }));
}

TEST_F(MessageLoop, QuitComesAfterEveryPostedMessageWithItsCode) {
  HWND window = qv_test::make_recording_window();
  PostMessageW(window, WM_USER + 1, 0, 0);
  PostQuitMessage(3);
  PostMessageW(window, WM_USER + 2, 0, 0);
  PostMessageW(nullptr, WM_USER + 3, 0, 0);  // a message of the thread itself
  EXPECT_EQ(platform::driver::quit_posted(), 3);
  // The driver's pump handles what is there and leaves the quit message.
  EXPECT_EQ(platform::driver::pump_messages(), 3u);
  EXPECT_EQ(qv_test::window_log().numbers(window).back(), WM_USER + 2);
  PostMessageW(window, WM_USER + 4, 0, 0);
  MSG message;
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, WM_USER + 4);
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_FALSE(platform::driver::quit_posted());
}

TEST_F(MessageLoop, ASendFromAnotherThreadRunsOnTheWindowsThreadAndWaitsForIt) {
  loop_thread loop(INFINITE);
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(loop.window, which_thread, 0, 0)), loop.id.load());
  EXPECT_NE(loop.id.load(), GetCurrentThreadId());
  // The text is set once SetWindowTextW returns: the window's thread took it.
  EXPECT_TRUE(SetWindowTextW(loop.window, L"sent across"));
  EXPECT_EQ(platform::driver::window_text(loop.window), L"sent across");
  EXPECT_EQ(qv_test::window_log().of(loop.window, WM_SETTEXT)[0].thread, loop.id.load());
  // Only the window's thread may destroy it or dispatch to it.
  EXPECT_FALSE(DestroyWindow(loop.window));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  MSG message{loop.window, WM_USER, 0, 0, 0, {}};
  EXPECT_EQ(DispatchMessageW(&message), 0);
  EXPECT_TRUE(qv_test::window_log().of(loop.window, WM_USER).empty());
  loop.quit(0);
  // The thread's windows went with it.
  EXPECT_FALSE(IsWindow(loop.window));
}

// As Windows ends a session: each top-level window is asked on its own
// thread, then told; the driver returns once every window has handled it.
TEST_F(MessageLoop, TheSessionsEndAsksEveryWindowThenTellsWhetherItEnds) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "a window refuses" : "every window agrees");
    qv_test::window_log().clear();
    refuse_session_end = refused;
    loop_thread loop(INFINITE);
    const platform::driver::session_end result = platform::driver::end_session(ENDSESSION_LOGOFF);
    EXPECT_EQ(result.windows, 1u);
    EXPECT_EQ(result.refused, refused);
    const auto asked = qv_test::window_log().of(loop.window, WM_QUERYENDSESSION);
    const auto told = qv_test::window_log().of(loop.window, WM_ENDSESSION);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(asked[0].lparam, ENDSESSION_LOGOFF);
    EXPECT_EQ(asked[0].thread, loop.id.load());
    EXPECT_EQ(told[0].wparam, refused ? FALSE : TRUE);
    EXPECT_EQ(told[0].lparam, ENDSESSION_LOGOFF);
    // The process lives on: ending it is the system's, after this.
    loop.quit(0);
  }
  refuse_session_end = false;
  // The default answer lets the session end.
  EXPECT_EQ(DefWindowProcW(nullptr, WM_QUERYENDSESSION, 0, 0), TRUE);
}

}  // namespace

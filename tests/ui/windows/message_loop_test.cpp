// The main thread's loop: it ends with the quit message's code (0 when there
// is no window to loop for), runs the periodic step every 250 ms and the link
// check every 1000 ms from its first turn on, carries out a handed-over link
// once, and goes on after a step or a window procedure throws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/windows/uri_shared_memory.h"
#include "network/transfer_settings.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/quorvel_links.h"
#include "ui/windows/detail/shell_fixture.h"
#include "ui/windows/link_handoff.h"

namespace {

using testing::ElementsAre;

std::vector<std::string>& links_carried_out() {
  static std::vector<std::string> links;
  return links;
}
void record_link(const std::string& link) { links_carried_out().push_back(link); }
void throw_once(const std::string& link) {
  record_link(link);
  if (links_carried_out().size() == 1) throw std::runtime_error("the link handler broke");
}

class MessageLoop : public qv_test::pumped_shell_test {
 protected:
  MessageLoop() { links_carried_out().clear(); }
  ~MessageLoop() override {
    qv::install_link_handler(nullptr);
    platform::driver::before_call("MsgWaitForMultipleObjectsEx", nullptr);
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
    close_uri_shared_memory();
  }

  // The block as start-up creates it, and a second start's view of it.
  void create_block() {
    ASSERT_TRUE(create_uri_shared_memory());
    open_view();
  }
  void open_view() {
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, L"QuorvelFile");
    ASSERT_NE(mapping, nullptr);
    view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
    ASSERT_NE(view, nullptr);
  }
  // A second start of the client hands its link over.
  void hand_over(const std::string& link) { std::memcpy(view, link.c_str(), link.size() + 1); }

  // Runs the loop for `turns` turns, each waiting `ms` of the tick count; then
  // the quit message ends it. `each_turn` runs before each wait.
  int run_turns(int turns, ULONGLONG ms, std::function<void(int turn)> each_turn = nullptr) {
    int turn = 0;
    platform::driver::before_call("MsgWaitForMultipleObjectsEx", [&, turns, ms] {
      ++turn;
      if (each_turn) each_turn(turn);
      if (turn >= turns) {
        PostQuitMessage(0);
        return;
      }
      tick += ms;
      platform::driver::freeze_tick_count(tick);
      // The wait's own 25 ms would never pass on the frozen count: a message
      // ends it at once.
      PostMessageW(nullptr, WM_NULL, 0, 0);
    });
    return shell->run_message_loop();
  }

  static std::size_t steps_run(std::size_t since = 0) {
    const std::vector<std::string> lines = qv_test::log_lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(since), lines.end(),
                      [](const std::string& line) { return line.ends_with("[ui::event_handler]Starting"); }));
  }

  HANDLE mapping = nullptr;
  char* view = nullptr;
};

TEST_F(MessageLoop, EndsWithTheQuitMessagesCode) {
  make_shell();
  ASSERT_TRUE(shell->running);
  PostQuitMessage(3);
  EXPECT_EQ(shell->run_message_loop(), 3);
  // A quit message posted to the window counts the same.
  PostMessageW(window(), WM_QUIT, 7, 0);
  EXPECT_EQ(shell->run_message_loop(), 7);
}

TEST_F(MessageLoop, WithoutAnAssistantWindowReturnsZeroAndHandlesNothing) {
  platform::driver::fail("CreateDialogParamW", ERROR_RESOURCE_NAME_NOT_FOUND, 1);
  make_shell();
  EXPECT_FALSE(shell->running);
  EXPECT_TRUE(qv_test::log_contains("[windows_ui::InitInstance]ASSISTANT: _hwnd_assistant is still null"));
  PostQuitMessage(5);
  EXPECT_EQ(shell->run_message_loop(), 0);
  EXPECT_EQ(platform::driver::quit_posted(), 5) << "nothing was taken from the queue";
  EXPECT_EQ(steps_run(), 0u);
}

TEST_F(MessageLoop, TheFirstTurnRunsBothStepsThenEachRunsAtItsInterval) {
  create_block();
  qv::install_link_handler(&record_link);
  make_shell();
  hand_over("quorvel://open/0");
  const std::size_t before = qv_test::log_lines().size();
  // A link waits before every turn; each check takes the one there.
  EXPECT_EQ(run_turns(31, 100, [&](int turn) { hand_over("quorvel://open/" + std::to_string(turn)); }), 0);
  // Turns at 0, 100, ... 3000 ms: the step at 0, 300, ... 3000; the check
  // at 0, 1000, 2000 and 3000.
  EXPECT_EQ(steps_run(before), 11u);
  EXPECT_THAT(links_carried_out(),
              ElementsAre("quorvel://open/0", "quorvel://open/10", "quorvel://open/20", "quorvel://open/30"));
}

TEST_F(MessageLoop, AHandedOverLinkIsLoggedWithoutItsQueryClearedAndCarriedOutOnce) {
  create_block();
  qv::install_link_handler(&record_link);
  qv_test::note_secret("tok-5c2e91ab77");
  hand_over("quorvel://activate?token=tok-5c2e91ab77");
  make_shell();
  EXPECT_EQ(run_turns(25, 100), 0);
  EXPECT_THAT(links_carried_out(), ElementsAre("quorvel://activate?token=tok-5c2e91ab77"));
  EXPECT_EQ(std::string(view, 2048), std::string(2048, '\0'));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Clearing the Memory Mapped file."));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel received URI message: quorvel://activate"));

  // An empty block does nothing and logs nothing.
  const std::size_t since = qv_test::log_lines().size();
  EXPECT_EQ(run_turns(25, 100), 0);
  EXPECT_EQ(links_carried_out().size(), 1u);
  for (std::size_t i = since; i < qv_test::log_lines().size(); ++i)
    EXPECT_THAT(qv_test::log_lines()[i], testing::Not(testing::HasSubstr("Memory Mapped")));
}

// The loop reads the block start-up made, with the reader whose copy starts
// with an acquire load of the first byte; a block of that name that the
// process did not make is nobody's hand-over to it.
TEST_F(MessageLoop, TheLoopReadsOnlyTheBlockStartUpMadeThroughTheCoresReader) {
  qv::install_link_handler(&record_link);
  open_view();  // made by someone else: start-up has none
  hand_over("quorvel://open/planted");
  make_shell();
  EXPECT_EQ(run_turns(25, 100), 0);
  EXPECT_THAT(links_carried_out(), testing::IsEmpty());

  // Start-up's block takes the one of that name as it is.
  ASSERT_TRUE(create_uri_shared_memory());
  EXPECT_EQ(run_turns(25, 100), 0);
  EXPECT_THAT(links_carried_out(), ElementsAre("quorvel://open/planted"));
  // A hand-over under way (its first byte still zero) is not taken.
  std::memcpy(view + 1, "uorvel://open/half", 19);
  EXPECT_EQ(run_turns(25, 100), 0);
  EXPECT_EQ(links_carried_out().size(), 1u);
  view[0] = 'q';
  EXPECT_EQ(run_turns(25, 100), 0);
  EXPECT_THAT(links_carried_out(), ElementsAre("quorvel://open/planted", "quorvel://open/half"));
}

TEST_F(MessageLoop, AStepOrAWindowProcedureThatThrowsIsLoggedAndTheLoopGoesOn) {
  create_block();
  qv::install_link_handler(&throw_once);
  make_shell();
  hand_over("quorvel://open/first");
  // The tray menu cannot open: the procedure that handles the click throws.
  platform::driver::before_call("TrackPopupMenu", [] { throw std::runtime_error("no menu today"); });
  const std::size_t before = qv_test::log_lines().size();
  EXPECT_EQ(run_turns(31, 100,
                      [&](int turn) {
                        if (turn == 12) hand_over("quorvel://open/second");
                        if (turn == 15)
                          platform::driver::click_tray_icon(window(), 102, platform::driver::mouse_button::right);
                      }),
            0);
  platform::driver::before_call("TrackPopupMenu", nullptr);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_ui::run_message_loop] caught: the link handler broke"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_ui::assistant_dialog_proc] message 42060 failed: no menu today"));
  EXPECT_THAT(links_carried_out(), ElementsAre("quorvel://open/first", "quorvel://open/second"));
  EXPECT_EQ(steps_run(before), 11u) << "no step was lost";
  EXPECT_EQ(platform::driver::live_menus(), 0u);
}

// A sign-in by link waits on the service off the interface thread: while the
// fake holds the activation reply, the periodic step keeps its pace on the
// stand-in's tick count and nothing is shown; once the fake answers, the
// user is asked which account it is and, on OK, the keys are stored.
TEST_F(MessageLoop, ASignInByLinkLeavesThePeriodicStepAtItsPaceWhileTheServiceHoldsItsReply) {
  using qv_fake::operation;
  const std::string token = "tok-held-9a7c21";
  qv_test::note_secret(token);
  cfg.account_key.set("");
  cfg.data_key.set("");
  // An interface thread that waited for the reply would see its request fail.
  network::transfer_settings::instance().total_timeout_ms.set(5'000);
  std::atomic<bool> answer{false};
  fake.queue(operation::activate_with_token,
             qv_fake::reply::json(200, nlohmann::json{{"account_key", qv_fake::default_account_key},
                                                      {"data_key", qv_fake::default_data_key},
                                                      {"email", "ada@example.com"}}
                                           .dump())
                 .when([&] { return answer.load(); }));
  create_block();
  qv::install_link_handler(&qv::carry_out_link);
  make_shell();
  hand_over("quorvel://activate?token=" + token);
  platform::driver::answer_message_box(IDOK);

  const std::size_t before = qv_test::log_lines().size();
  std::size_t steps_while_held = 0;
  bool nothing_shown_while_held = false;
  EXPECT_EQ(run_turns(41, 100,
                      [&](int turn) {
                        if (turn != 40) return;
                        EXPECT_TRUE(qv_test::eventually(
                            [&] { return fake.request_count(operation::activate_with_token) == 1; }));
                        steps_while_held = steps_run(before);
                        nothing_shown_while_held = platform::driver::message_boxes().empty();
                        answer = true;
                      }),
            0);
  // Turns at 0, 100, ... 3900 ms of the tick count while the reply was held:
  // a step at 0, 300, ... 3900, as with no sign-in under way.
  EXPECT_EQ(steps_while_held, 14u);
  EXPECT_TRUE(nothing_shown_while_held);

  ASSERT_TRUE(qv_test::eventually([&] {
    run_turns(3, 100);
    return qv_test::log_contains("[ui::on_activate] successfully cached qvx webview: ");
  }));
  const auto boxes = platform::driver::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"Quorvel Sign In");
  EXPECT_NE(boxes[0].text.find(L"\"ada@example.com\""), std::wstring::npos);
  EXPECT_EQ(cfg.account_key.get(), qv_fake::default_account_key);
  EXPECT_EQ(cfg.data_key.get(), qv_fake::default_data_key);
  EXPECT_FALSE(fake.requests(operation::get_config).empty());
}

}  // namespace

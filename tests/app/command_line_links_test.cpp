// The quorvel:// links of the command line and the single-instance mutex:
// in one process where the client has one, and across two real processes
// (quorvel_link_child) where a second start hands its link to the running
// instance over the named mutex and the shared block.
#include "app/command_line_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/single_instance.h"
#include "core/config.h"
#include "core/debug_log.h"
#include "core/ui_event.h"
#include "core/windows/uri_shared_memory.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/link_block_view.h"
#include "support/recording_ui.h"
#include "support/service_fixture.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/quorvel_links.h"
#include "ui/ui.h"

namespace {

using qv_test::block_view;
namespace driver = platform::driver;
using qv_fake::operation;
using testing::ElementsAre;
using testing::IsEmpty;

class CommandLineLinks : public qv_test::service_test {
 protected:
  CommandLineLinks() : shell(qv_test::recording_ui::install()) {
    driver::before_call("CreateMutexW", [this] { ++mutex_creations; });
  }
  ~CommandLineLinks() override {
    close_uri_shared_memory();
    qv::forget_single_instance_for_tests();
    qv::windows_daemon::set_instance_for_tests(nullptr);
    qv::ui::set_instance_for_tests(nullptr);
  }

  static bool run(const std::vector<std::string>& arguments) {
    std::vector<const char*> pointers;
    for (const auto& a : arguments) pointers.push_back(a.c_str());
    return handle_command_line_uris(static_cast<int>(pointers.size()), pointers.data());
  }
  std::vector<int> drain_events() {
    std::vector<int> types;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event()) types.push_back(e.type);
    return types;
  }
  // A second start of the client with these arguments, in a process of its
  // own under this test's root; the settings it reads are this test's.
  qv_test::child_process second_start(const std::vector<std::string>& arguments) {
    cfg.save();
    std::vector<std::string> command{QV_LINK_CHILD, box.root(), "hand-over"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return qv_test::child_process(command);
  }
  // The whole line of `message` at LOG_ERRORS, from either process.
  static bool logged_line(const std::string& message) {
    return debug_log::read_all().find(":2:" + message + "\n") != std::string::npos;
  }

  config& cfg = config::instance();
  qv_test::recording_ui& shell;
  int mutex_creations = 0;
};

// ---- One process

TEST_F(CommandLineLinks, WithoutARunningInstanceEveryLinkIsCarriedOutInOrderUnderOneMutex) {
  EXPECT_FALSE(run({"C:\\Program Files\\Quorvel\\quorvel.exe", "--minimized", "quorvel://assistant/focus",
                    "see quorvel://assistant/open", "quorvel://assistant/open"}));
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_OPEN_FOCUS_SESSION, UI_EVENT_OPEN_ASSISTANT));
  EXPECT_EQ(mutex_creations, 1);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel launched with URI parameters: quorvel://assistant/focus"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel launched with URI parameters: quorvel://assistant/open"));

  // Start-up asks again when no link made the mutex: the answer stands.
  EXPECT_TRUE(qv::claim_single_instance());
  EXPECT_EQ(mutex_creations, 1);
}

TEST_F(CommandLineLinks, OnlyAnArgumentThatBeginsWithTheSchemeIsALink) {
  EXPECT_FALSE(run({"quorvel.exe", "xquorvel://assistant/open", "https://web.example/?quorvel://assistant/open",
                    "Quorvel://assistant/open"}));
  EXPECT_THAT(drain_events(), IsEmpty());
  EXPECT_EQ(mutex_creations, 0);  // the question is start-up's
}

TEST_F(CommandLineLinks, AMutexThatCannotBeCreatedMeansAnotherInstanceRuns) {
  // Some other object holds the name: whatever the reason, the system did
  // not give this process a new mutex.
  HANDLE squatter = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, L"QuorvelMutex");
  ASSERT_NE(squatter, nullptr);
  EXPECT_TRUE(run({"quorvel.exe", "quorvel://assistant/open"}));
  EXPECT_THAT(drain_events(), IsEmpty());
  EXPECT_TRUE(
      logged_line("ERROR: Failed to create the single-instance mutex. Error: 6   - The handle is invalid.\r\n"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Writing to Memory File: quorvel://assistant/open"));
  EXPECT_FALSE(qv::claim_single_instance()) << "start-up's own question has the same answer";
  CloseHandle(squatter);
}

TEST_F(CommandLineLinks, AMutexOutOfThisProcesssReachBelongsToARunningInstance) {
  driver::fail("CreateMutexW", ERROR_ACCESS_DENIED, 1);
  EXPECT_TRUE(run({"quorvel.exe", "quorvel://assistant/open", "quorvel://assistant/focus"}));
  EXPECT_THAT(drain_events(), IsEmpty());
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Writing to Memory File: quorvel://assistant/open"));
  EXPECT_FALSE(qv_test::log_contains("assistant/focus"));  // no later argument is looked at
}

// ---- Two processes: this one is the running instance

class SecondStart : public CommandLineLinks {
 protected:
  SecondStart() {
    EXPECT_TRUE(qv::claim_single_instance());
    EXPECT_TRUE(create_uri_shared_memory());
  }
};

TEST_F(SecondStart, HandsItsLinkOverAndEndsAndTheRunningInstanceTakesItOnce) {
  block_view block;
  ASSERT_TRUE(block.ok());
  auto second = second_start({"quorvel://assistant/open", "quorvel://assistant/focus"});
  EXPECT_EQ(second.exit_code(), 0);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Writing to Memory File: quorvel://assistant/open"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Opened Quorvel Memory Mapped File."));
  EXPECT_TRUE(
      qv_test::logged(LOG_ERRORS, "Copying the following message to Memory Mapped file: quorvel://assistant/open"));
  EXPECT_FALSE(qv_test::log_contains("Quorvel launched with URI parameters"));

  const std::string link = read_uri_shared_memory();
  EXPECT_EQ(link, "quorvel://assistant/open");
  EXPECT_TRUE(block.all_zero());
  EXPECT_EQ(read_uri_shared_memory(), "");
  qv::carry_out_link(link);
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_OPEN_ASSISTANT));
}

TEST_F(SecondStart, ASignInLinkHandedOverSignsInAndItsTokenReachesNoLineOfEitherProcess) {
  const std::string token = "link-token-e3a04f";
  qv_test::note_secret(token);
  cfg.account_key.set("");
  cfg.data_key.set("");
  cfg.debug_log_level.set(static_cast<log_level>(~0u));
  EXPECT_EQ(second_start({"quorvel://activate?token=" + token}).exit_code(), 0);

  shell.confirm_answer = true;
  qv::carry_out_link(read_uri_shared_memory());
  ASSERT_TRUE(qv_test::eventually([&] {
    shell.take_link_sign_in_step();
    return !shell.link_sign_in_under_way();
  }));
  const auto sign_ins = fake.requests(operation::activate_with_token);
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sign_ins[0].body).at("token").get<std::string>(), token);
  EXPECT_EQ(cfg.account_key.get(), qv_fake::default_account_key);
  EXPECT_EQ(cfg.data_key.get(), qv_fake::default_data_key);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Writing to Memory File: quorvel://activate"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel received URI message: quorvel://activate"));
}

TEST_F(SecondStart, ALinkOfTheBlocksRoomIsHandedOverWholeAndALongerOneIsRefused) {
  block_view block;
  const std::string longest = "quorvel://assistant/open?" + std::string(2047 - 25, 'p');
  EXPECT_EQ(second_start({longest + "p"}).exit_code(), 0);
  EXPECT_TRUE(block.all_zero());
  EXPECT_TRUE(qv_test::logged(
      LOG_ERRORS,
      "ERROR: The link is too long for the Memory Mapped file (2048 bytes, at most 2047); not handed over."));
  EXPECT_EQ(read_uri_shared_memory(), "");

  EXPECT_EQ(second_start({longest}).exit_code(), 0);
  EXPECT_EQ(read_uri_shared_memory(), longest);
}

// A link no block can hold (70 KB, its query or not) is named in the log by
// its scheme and length only, in either process.
TEST_F(SecondStart, ALongLinkIsLoggedByItsSchemeAndLengthOnly) {
  const std::string tail(70'000 - 25, 'q');
  const std::string long_link = "quorvel://assistant/open/" + tail;
  ASSERT_EQ(long_link.size(), 70'000u);
  EXPECT_EQ(second_start({long_link}).exit_code(), 0);
  EXPECT_TRUE(logged_line("Writing to Memory File: quorvel://... (70000 bytes)"));
  EXPECT_TRUE(logged_line(
      "ERROR: The link is too long for the Memory Mapped file (70000 bytes, at most 2047); not handed over."));

  close_uri_shared_memory();
  qv::forget_single_instance_for_tests();
  EXPECT_FALSE(run({"quorvel.exe", "quorvel://activate" + std::string(70'000 - 18, 'q')}));
  EXPECT_TRUE(logged_line("Quorvel launched with URI parameters: quorvel://... (70000 bytes)"));
  EXPECT_FALSE(qv_test::log_contains(tail.substr(0, 3000)));
}

TEST_F(SecondStart, BeforeTheRunningInstanceHasItsBlockTheLinkIsLostAndTheProcessEnds) {
  close_uri_shared_memory();
  const std::size_t handles = driver::open_handles();
  EXPECT_EQ(second_start({"quorvel://assistant/open"}).exit_code(), 0);
  EXPECT_TRUE(logged_line(
      "ERROR: Failed to open the Memory Mapped File. Error: 2   - The system cannot find the file specified.\r\n"));
  EXPECT_EQ(driver::open_handles(), handles);
}

// ---- Two processes: the other one is the running instance

TEST_F(CommandLineLinks, TheRunningInstanceInAnotherProcessTakesTheLinkAndLeavesTheBlockEmpty) {
  cfg.save();
  qv_test::child_process running({QV_LINK_CHILD, box.root(), "instance", "1"});
  ASSERT_EQ(running.line(), "ready");
  block_view block;  // kept while the instance reads it
  ASSERT_TRUE(block.ok());

  // No link: start-up's own question finds the instance.
  EXPECT_FALSE(qv::claim_single_instance());
  qv::forget_single_instance_for_tests();

  EXPECT_TRUE(run({"quorvel.exe", "quorvel://assistant/focus"}));
  EXPECT_EQ(running.line(), "event 2");
  EXPECT_EQ(running.exit_code(), 0);
  EXPECT_TRUE(block.all_zero());
  EXPECT_THAT(drain_events(), IsEmpty());
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel received URI message: quorvel://assistant/focus"));
}

TEST_F(CommandLineLinks, WithoutARunningInstanceASecondStartBecomesItAndCarriesOutEveryLink) {
  auto start = second_start({"quorvel://assistant/open", "quorvel://assistant/focus"});
  EXPECT_THAT(start.rest(), ElementsAre("event 1", "event 2"));
  EXPECT_EQ(start.exit_code(), 3);
  // It ended, and its mutex with it.
  EXPECT_TRUE(qv::claim_single_instance());
}

}  // namespace

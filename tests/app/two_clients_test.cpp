// The whole client, start-up to shutdown, in real processes: a running
// client and a second start that hands it a link or finds it running, a
// sign-in link carried out by the running client against the fake, and a
// full run that ends with the loop's code after its shutdown in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/detail/client_fixture.h"
#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/version.h"
#include "fake_service/default_replies.h"
#include "support/eventually.h"
#include "support/link_block_view.h"

namespace {

using qv_fake::operation;
using qv_test::eventually;
using testing::Contains;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

std::vector<std::string> plus(std::vector<std::string> calls, const std::vector<std::string>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

const std::string attempting = std::string("***** Attempting to start Quorvel v") + qv::version + "*****";

class TwoClients : public qv_test::client_processes_test {};
using FirstClient = TwoClients;

TEST_F(TwoClients, ALinkOfASecondStartReachesTheRunningClientWhichOpensTheAssistant) {
  auto running = client();
  ASSERT_TRUE(running.printed("running"));
  running.send("assistant");
  EXPECT_EQ(running.line(), std::optional<std::string>("assistant hidden"));

  auto second = client({"quorvel://assistant/open"});
  const std::vector<std::string> printed = second.rest();
  EXPECT_EQ(second.exit_code(), 0);
  // Handed over, no session: only the reporter's set-up and its close.
  EXPECT_THAT(crash_reporter_calls(printed), ElementsAreArray(plus(crash_reporter_set_up(), {"sentry_close"})));
  EXPECT_EQ(lines_ending_with("Writing to Memory File: quorvel://assistant/open"), 1u);
  EXPECT_EQ(lines_ending_with("Quorvel is already running, exiting."), 0u);

  EXPECT_TRUE(eventually([] { return lines_ending_with("[windows_ui]show_assistant_window... Clicked.") == 1; }));
  // The window itself is up, not only asked for.
  EXPECT_TRUE(eventually([&] {
    running.send("assistant");
    return running.line() == std::optional<std::string>("assistant shown");
  }));
  EXPECT_EQ(lines_ending_with("Quorvel received URI message: quorvel://assistant/open"), 1u);
  EXPECT_EQ(lines_ending_with("Quorvel launched with URI parameters: quorvel://assistant/open"), 0u);
  qv_test::block_view block;
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE(block.all_zero());

  running.send("quit 0");
  EXPECT_THAT(running.rest(), Contains("exit 0"));
  EXPECT_EQ(running.exit_code(), 0);
}

TEST_F(TwoClients, ASecondStartWithoutALinkSaysTheFirstRunsAndEnds) {
  auto running = client();
  ASSERT_TRUE(running.printed("running"));

  auto second = client();
  const std::vector<std::string> printed = second.rest();
  EXPECT_EQ(second.exit_code(), 0);
  EXPECT_THAT(printed, Contains("exit 0"));
  EXPECT_THAT(crash_reporter_calls(printed), ElementsAreArray(plus(crash_reporter_set_up(), {"sentry_close"})));
  EXPECT_EQ(lines_ending_with(attempting), 2u);
  EXPECT_EQ(lines_ending_with("Quorvel is already running, exiting."), 1u);
  EXPECT_EQ(lines_ending_with("***** Exiting Quorvel *****"), 1u);
  // Only the running client started, made its block and its interface.
  EXPECT_EQ(lines_ending_with("***** Starting Quorvel *****"), 1u);
  EXPECT_EQ(lines_ending_with("Created Quorvel Memory Mapped File."), 1u);
  EXPECT_EQ(lines_ending_with("  Gui Started"), 1u);
  qv_test::block_view block;
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE(block.all_zero());

  running.send("quit 0");
  EXPECT_EQ(running.exit_code(), 0);
  EXPECT_FALSE(qv_test::log_contains("Quorvel received URI message"));
}

TEST_F(TwoClients, ASignInLinkHandedOverSignsTheRunningClientInWithoutLoggingTheToken) {
  const std::string token = "activation-token-5be0c2e19a";
  qv_test::note_secret(token);
  qv_test::note_secret(qv_fake::default_account_key);
  qv_test::note_secret(qv_fake::default_data_key);
  auto running = client();
  ASSERT_TRUE(running.printed("running"));
  const std::size_t page_downloads_at_start = fake.request_count(operation::cache_qvx_assistant_html);
  // Other keys are stored: the user is asked, and agrees.
  running.send("answer 1");

  auto second = client({"quorvel://activate?token=" + token});
  EXPECT_EQ(second.exit_code(), 0);
  EXPECT_EQ(lines_ending_with("Writing to Memory File: quorvel://activate"), 1u);

  ASSERT_TRUE(eventually([&] {
    return fake.request_count(operation::cache_qvx_assistant_html) > page_downloads_at_start &&
           qv_test::log_contains("[ui::on_activate] successfully cached qvx webview: true");
  }));
  const auto sign_ins = fake.requests(operation::activate_with_token);
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sign_ins[0].body).at("token").get<std::string>(), token);
  // The new data key was accepted before the stored keys went.
  const auto reads = fake.requests(operation::get_user_global_state);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().header("Authorization"), std::string("Bearer: ") + qv_fake::default_data_key);
  // The new account's configuration and page.
  EXPECT_FALSE(fake.requests(operation::get_config).empty());
  const auto downloads = fake.requests(operation::cache_qvx_assistant_html);
  EXPECT_EQ(downloads.back().header("Authorization"), std::string("Bearer: ") + qv_fake::default_data_key);

  running.send("quit 0");
  const std::vector<std::string> printed = running.rest();
  EXPECT_EQ(running.exit_code(), 0);
  EXPECT_THAT(printed, Contains("message-box Quorvel Sign In"));
  config reread;
  reread.set_defaults();
  reread.save_enabled.set(false);
  reread.load_from_disk(config::file_path());
  EXPECT_EQ(reread.account_key.get(), qv_fake::default_account_key);
  EXPECT_EQ(reread.data_key.get(), qv_fake::default_data_key);
  // The secret sweep at the end looks for the token in both processes' lines.
}

TEST_F(TwoClients, AFullRunEndsWithTheLoopsCodeAfterItsShutdownInOrder) {
  auto running = client();
  ASSERT_TRUE(running.printed("running"));
  running.send("quit 3");
  const std::vector<std::string> printed = running.rest();
  EXPECT_EQ(running.exit_code(), 3);
  EXPECT_THAT(printed, Contains("exit 3"));
  EXPECT_THAT(printed, Not(Contains("no tray icon")));
  EXPECT_THAT(
      crash_reporter_calls(printed),
      ElementsAreArray(plus(crash_reporter_set_up(), {"sentry_start_session", "sentry_end_session", "sentry_close"})));

  const std::vector<std::string> lines = qv_test::log_lines();
  EXPECT_EQ(
      first_out_of_order(
          lines, {"Running Quorvel Tests:", "[  pass  ] dynamic_structure_test", "[  pass  ] time_from_string_test",
                  "[  pass  ] time_to_string_test", "[  pass  ] invalid_time_test", "[  pass  ] time_math_test",
                  attempting, "***** Starting Quorvel *****", "Temp Path: " + box.root() + "/AppData/Local/Temp/",
                  "Config Path: " + box.root() + "/AppData/Local/QuorvelData", "Created Quorvel Memory Mapped File.",
                  "  Gui Started", "  Scanner Started", "  Pusher Started", "  Puller Started", "  Gui Stopped",
                  "***** Exiting Quorvel *****",
                  // The daemon itself goes with the process's statics.
                  "[daemon::dtor] Destroying daemon instance"}),
      "");
  // The activity buffer's write: the window in front at the quit (on the
  // stand-in's empty desktop the client's own), once the scanner has seen
  // it, in the one file; else nothing to write.
  std::vector<std::string> files;
  for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
    if (path.ends_with(".qvg") || path.ends_with(".qvc")) files.push_back(path.substr(path.rfind('/') + 1));
  ASSERT_LE(files.size(), 1u);
  EXPECT_EQ(shutdown_out_of_order(
                lines, files.empty() ? "[logger:write_current_log_to_disk] Current activity log size is 0. No logs to "
                                       "write."
                                     : "Activity Filename: " + files[0]),
            "");
  EXPECT_THAT(qv_test::log_lines(), Not(Contains(testing::HasSubstr("[--FAIL--]"))));
}

// ---- No client runs yet

TEST_F(FirstClient, StartedWithTwoLinksItCarriesOutBothInOrderAndRunsAsTheInstance) {
  auto first = client({"quorvel://assistant/focus", "xquorvel://assistant/focus", "quorvel://assistant/open"});
  ASSERT_TRUE(first.printed("running"));
  EXPECT_TRUE(eventually([] { return lines_ending_with("[windows_ui]show_assistant_window... Clicked.") >= 1; }));
  first.send("quit 0");
  const std::vector<std::string> printed = first.rest();
  EXPECT_EQ(first.exit_code(), 0);
  EXPECT_THAT(
      crash_reporter_calls(printed),
      ElementsAreArray(plus(crash_reporter_set_up(), {"sentry_start_session", "sentry_end_session", "sentry_close"})));
  EXPECT_EQ(first_out_of_order(qv_test::log_lines(),
                               {attempting, "Quorvel launched with URI parameters: quorvel://assistant/focus",
                                "Quorvel launched with URI parameters: quorvel://assistant/open",
                                "***** Starting Quorvel *****", "  Gui Started"}),
            "");
  EXPECT_EQ(lines_ending_with("Quorvel launched with URI parameters: xquorvel://assistant/focus"), 0u);
  EXPECT_FALSE(qv_test::log_contains("Writing to Memory File"));
}

// The link's service calls run on a worker from the start; the loop's
// periodic step asks the user (the box's default answer, OK, here) and
// carries the sign-in on.
TEST_F(FirstClient, ASignInLinkOnItsOwnCommandLineIsAskedAndCarriedOutOnceTheLoopRuns) {
  const std::string token = "first-start-token-0d7e44a1";
  qv_test::note_secret(token);
  qv_test::note_secret(qv_fake::default_account_key);
  qv_test::note_secret(qv_fake::default_data_key);
  cfg.account_key.set("");
  cfg.data_key.set("");
  auto first = client({"quorvel://activate/?token=" + token});
  ASSERT_TRUE(first.printed("running"));
  ASSERT_TRUE(
      eventually([] { return qv_test::log_contains("[ui::on_activate] successfully cached qvx webview: true"); }));
  const auto sign_ins = fake.requests(operation::activate_with_token);
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sign_ins[0].body).at("token").get<std::string>(), token);
  EXPECT_FALSE(fake.requests(operation::get_config).empty());
  EXPECT_EQ(first_out_of_order(qv_test::log_lines(),
                               {"Quorvel launched with URI parameters: quorvel://activate/",
                                "***** Starting Quorvel *****", "[daemon::ctor] Creating new daemon instance",
                                "[ui::on_activate] successfully cached qvx webview: true"}),
            "");
  EXPECT_FALSE(qv_test::log_contains("[config::is_activated] no sign-in service installed"));
  first.send("quit 0");
  const std::vector<std::string> printed = first.rest();
  EXPECT_EQ(first.exit_code(), 0);
  EXPECT_THAT(printed, Contains("message-box Quorvel Sign In"));
  config reread;
  reread.set_defaults();
  reread.save_enabled.set(false);
  reread.load_from_disk(config::file_path());
  EXPECT_EQ(reread.account_key.get(), qv_fake::default_account_key);
  EXPECT_EQ(reread.data_key.get(), qv_fake::default_data_key);
}

}  // namespace

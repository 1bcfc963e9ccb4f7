// The connection test and the debug-log upload of the troubleshooting
// window, against the fake service: their results, and that the periodic
// step never waits for them but shows them at a later tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "core/config.h"
#include "core/debug_log.h"
#include "fake_service/fake_service.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/service_fixture.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/troubleshooting_connection.h"
#include "ui/troubleshooting_fields.h"
#include "ui/ui.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

class ConnectionTest : public qv_test::service_test {
 protected:
  ConnectionTest() : shell(qv_test::recording_ui::install()), test(qv::connection_test_settings::instance()) {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_USER_INTERFACE);
    debug_log::init();
    test.address.set("https://" + fake.host());
    // Bounds the local fake never meets; a held reply is released by the test.
    test.total_timeout_ms.set(60'000);
    test.connect_timeout_ms.set(30'000);
    shell.help_visible = true;
  }
  ~ConnectionTest() override {
    released = true;
    qv::ui::set_instance_for_tests(nullptr);
    qv::windows_daemon::set_instance_for_tests(nullptr);
    qv::connection_test_settings defaults;
    test.address.set(defaults.address.get());
    test.total_timeout_ms.set(defaults.total_timeout_ms.get());
    test.connect_timeout_ms.set(defaults.connect_timeout_ms.get());
  }

  // Refreshes until the window shows `count` connection results.
  bool refreshed_until_shown(const std::string& operation_name, std::size_t count) {
    return qv_test::eventually([&] {
      shell.refresh_troubleshooting();
      return shell.count(operation_name) >= count;
    });
  }
  reply held(reply r) {
    return r.when([this] { return released.load(); });
  }

  static std::string library_text(CURLcode code) { return curl_easy_strerror(code); }
  // A port nothing listens on any more: a fake's, after it stopped.
  int closed_port() {
    qv_fake::service gone(box.root() + "/gone-" + std::to_string(++fakes_stopped));
    return gone.port();
  }

  qv_test::recording_ui& shell;
  qv::connection_test_settings& test;
  std::atomic<bool> released{false};
  int fakes_stopped = 0;
};

constexpr const char* ok_pattern = "^OK \\(%d\\) \xE2\x80\x94 [0-9]+ms$";

std::string ok_with(int status) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, ok_pattern, status);
  return pattern;
}

TEST_F(ConnectionTest, AnyAnswerIsOkWithItsCodeAndTime) {
  fake.queue(operation::test_connection, reply::text(503, ""));
  EXPECT_THAT(qv::ui::test_connection(), MatchesRegex(ok_with(503)));
  EXPECT_THAT(qv::ui::test_connection(), MatchesRegex(ok_with(200)));
  const auto sent = fake.requests(operation::test_connection);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "HEAD");
  EXPECT_EQ(sent[0].target, "/");
  EXPECT_THAT(fake.violations(), IsEmpty());
}

TEST_F(ConnectionTest, NoServiceOrNoProxyGivesTheLibrarysError) {
  const std::string closed = std::to_string(closed_port());
  test.address.set("https://127.0.0.1:" + closed);
  EXPECT_EQ(qv::ui::test_connection(), "CURLE 7: " + library_text(CURLE_COULDNT_CONNECT));

  // The service is there, but the test goes through the configured proxy.
  test.address.set("https://" + fake.host());
  config::instance().proxy_server.set("127.0.0.1");
  config::instance().proxy_port.set(closed);
  EXPECT_EQ(qv::ui::test_connection(), "CURLE 7: " + library_text(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(fake.request_count(operation::test_connection), 0u);
}

TEST_F(ConnectionTest, ThePeerIsVerifiedEvenWithTheCorporateWorkaround) {
  config::instance().corporate_network_workaround.set(true);
  for (const auto mode : {qv_fake::tls_mode::untrusted_certificate, qv_fake::tls_mode::wrong_host_certificate}) {
    fake.set_tls_mode(mode);
    EXPECT_EQ(qv::ui::test_connection(), "CURLE 60: " + library_text(CURLE_PEER_FAILED_VERIFICATION));
  }
  EXPECT_EQ(fake.request_count(operation::test_connection), 0u);
  fake.set_tls_mode(qv_fake::tls_mode::normal);
  EXPECT_THAT(qv::ui::test_connection(), MatchesRegex(ok_with(200)));
}

TEST_F(ConnectionTest, TheStepStartsATestEveryTenthVisibleRefreshAndShowsItWhenItComes) {
  fake.set_standing(operation::test_connection, held(reply::text(200, "")));
  for (int i = 0; i < 9; ++i) shell.refresh_troubleshooting();
  shell.help_visible = false;
  shell.refresh_troubleshooting();  // hidden: not counted
  shell.help_visible = true;
  EXPECT_EQ(fake.request_count(operation::test_connection), 0u);

  shell.refresh_troubleshooting();  // the 10th visible one returns with the test under way
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::test_connection) == 1; }));
  EXPECT_EQ(shell.count("set_help_ssl_status"), 0u);
  // Ten more while the reply is held: no second test, nothing shown.
  for (int i = 0; i < 10; ++i) shell.refresh_troubleshooting();
  EXPECT_EQ(shell.count("set_help_ssl_status"), 0u);
  EXPECT_TRUE(qv_test::log_contains("[ui:refresh_troubleshooting] the last connection test is still under way"));

  released = true;
  ASSERT_TRUE(refreshed_until_shown("set_help_ssl_status", 1));
  EXPECT_THAT(shell.first_arguments_of("set_help_ssl_status"), ElementsAre(MatchesRegex(ok_with(200))));
  EXPECT_EQ(fake.request_count(operation::test_connection), 1u);
}

TEST_F(ConnectionTest, AResultComesThroughThePeriodicStep) {
  shell.initialized = true;
  test.address.set("https://127.0.0.1:" + std::to_string(closed_port()));
  for (int i = 0; i < 10; ++i) shell.event_handler();
  ASSERT_TRUE(qv_test::eventually([&] {
    shell.event_handler();
    return shell.count("set_help_ssl_status") == 1;
  }));
  EXPECT_THAT(shell.first_arguments_of("set_help_ssl_status"),
              ElementsAre("CURLE 7: " + library_text(CURLE_COULDNT_CONNECT)));
}

TEST_F(ConnectionTest, TheInterfaceGoingEndsATestUnderWay) {
  fake.set_standing(operation::test_connection, held(reply::text(200, "")));
  for (int i = 0; i < 10; ++i) shell.refresh_troubleshooting();
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::test_connection) == 1; }));
  // The reply is never released: the test gives up when the interface goes.
  qv::ui::set_instance_for_tests(nullptr);
  EXPECT_FALSE(released);
}

class DebugLogUpload : public ConnectionTest {
 protected:
  DebugLogUpload() { qv::windows_daemon::set_instance_for_tests(std::make_shared<qv::windows_daemon>()); }
};

TEST_F(DebugLogUpload, ReachesTheServiceOffTheStepAndTellsTheUserAtALaterTick) {
  debug_log::write("a line for the support team", LOG_ERRORS);
  fake.queue(operation::upload_debug_log, held(reply::json(200, "{}")));
  shell.send_debug_log();
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::upload_debug_log) == 1; }));
  shell.refresh_troubleshooting();
  EXPECT_EQ(shell.count("show_message_box"), 0u);

  shell.send_debug_log();  // a second click while the first is under way
  EXPECT_TRUE(qv_test::log_contains("[ui:send_debug_log] the last upload is still under way"));

  released = true;
  ASSERT_TRUE(refreshed_until_shown("show_message_box", 1));
  ASSERT_EQ(shell.calls_of("show_message_box").size(), 1u);
  EXPECT_THAT(shell.calls_of("show_message_box")[0].arguments, ElementsAre(qv::debug_log_sent_text, ""));
  const auto sent = fake.requests(operation::upload_debug_log);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].field("debug_log"), nullptr);
  EXPECT_THAT(sent[0].field("debug_log")->value, testing::HasSubstr("a line for the support team"));
  EXPECT_THAT(fake.violations(), IsEmpty());
}

TEST_F(DebugLogUpload, AFailureTellsTheUserWhereTheLogIs) {
  debug_log::write("a line for the support team", LOG_ERRORS);
  fake.queue(operation::upload_debug_log, reply::json(500, "{}"));
  shell.send_debug_log();
  ASSERT_TRUE(refreshed_until_shown("show_message_box", 1));
  EXPECT_THAT(shell.calls_of("show_message_box")[0].arguments, ElementsAre(qv::debug_log_not_sent_text, ""));
  // Once the result is shown, the button works again.
  shell.send_debug_log();
  ASSERT_TRUE(refreshed_until_shown("show_message_box", 2));
  EXPECT_THAT(shell.calls_of("show_message_box")[1].arguments, ElementsAre(qv::debug_log_sent_text, ""));
  EXPECT_EQ(fake.request_count(operation::upload_debug_log), 2u);
}

}  // namespace

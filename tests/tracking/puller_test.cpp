// The puller against the HTTPS fake: message codes and what each one does,
// the strict-focus upload's retry rules, the configuration pull, web
// notifications, alerts' addresses, the browser-support refresh and the
// self-update codes.
#include "tracking/puller.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/browser_support.h"
#include "core/config.h"
#include "core/deployment.h"
#include "core/time_point.h"
#include "network/api_fixture.h"
#include "network/transfer_settings.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/sha256.h"
#include "tracking/focus_manager.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;

class Puller : public qv_test::api_test {
 protected:
  Puller() : shell(qv_test::recording_ui::install()), pull(config::instance()) {
    FocusManager::instance().resetForTests();
    config& settings = config::instance();
    settings.strict_focus.set(false);
    settings.strict_focus_upload.set(-1);
    settings.web_notifications_unread.set(false);
    settings.logging_schedule_override_until.set(0);
  }
  ~Puller() override { FocusManager::instance().resetForTests(); }

  // The queued events' types, oldest first; the queue is emptied.
  std::vector<int> event_types() {
    std::vector<int> types;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event()) {
      types.push_back(e.type);
      events.push_back(e);
    }
    return types;
  }
  std::vector<std::string> scripts() {
    std::vector<std::string> out;
    for (const ui_event& e : events)
      if (e.type == UI_EVENT_SEND_JS && e.javascript) out.push_back(*e.javascript);
    return out;
  }
  static int count_lines(const std::string& text) {
    int n = 0;
    for (const auto& line : qv_test::log_lines()) n += line.find(text) != std::string::npos;
    return n;
  }

  qv_test::recording_ui& shell;
  qv::puller pull;
  std::vector<ui_event> events;
};

TEST_F(Puller, MessageCodesRunTheirActionsInListOrder) {
  fake.queue(operation::get_messages,
             reply::json(200, R"({"messages":[2,7,9,6],"global_state":[{"state_type":1,"expiration":99}]})"));
  fake.queue(operation::get_config, reply::json(200, R"({"config":{"idle_time_start":7}})"));
  pull.pull_messages();
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
  EXPECT_EQ(config::instance().idle_time_start.get(), 7);
  EXPECT_TRUE(config::instance().web_notifications_unread.get());
  EXPECT_EQ(fake.request_count(operation::get_unread_web_notifications), 1u);
  // The first notification pull shows nothing.
  EXPECT_THAT(event_types(), ElementsAre(UI_EVENT_UGS, UI_EVENT_ASSISTANT_FEED));
  EXPECT_TRUE(events[0].ugs.has_value());
  EXPECT_TRUE(qv_test::log_contains(":128:[puller:pull_messages]"));
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::pull_messages] Received UGS in messages"));
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::pull_messages] got 4 messages"));
  int index = 0;
  for (const char* code : {"2", "7", "9", "6"})
    EXPECT_TRUE(qv_test::log_contains("[puller::pull_messages] message: " + std::to_string(index++) + " => " + code));
  EXPECT_EQ(count_lines("[puller::pull_messages] message: "), 4);
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::update_assistant_feed] Sent update assistant webview event to ui"));
}

TEST_F(Puller, AFailedMessageFetchQueuesNothing) {
  fake.queue(operation::get_messages, reply::json(500, "{}"));
  pull.pull_messages();
  EXPECT_TRUE(event_types().empty());
  EXPECT_TRUE(qv_test::log_contains(":130:[puller::pull_messages] Caught QVCore::Network::Exception: "));
  EXPECT_EQ(fake.request_count(operation::get_config), 0u);
}

TEST_F(Puller, AlertsBecomeAlertEventsAndTheFeedCodeTwicePullsNotificationsTwice) {
  fake.queue(operation::get_messages, reply::json(200, R"({"messages":[1,7,7],"global_state":[]})"));
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":["Plain","See `https://x.example/a`"]})"));
  fake.queue(operation::get_unread_web_notifications,
             reply::json(200, R"([{"id":4,"content":{"subject":"Old","body":"b"}}])"));
  fake.queue(operation::get_unread_web_notifications,
             reply::json(200, R"([{"id":4,"content":{"subject":"Old","body":"b"}}])"));
  pull.pull_messages();
  EXPECT_EQ(fake.request_count(operation::get_unread_web_notifications), 2u);
  EXPECT_THAT(event_types(), ElementsAre(UI_EVENT_UGS, UI_EVENT_ALERT, UI_EVENT_ALERT, UI_EVENT_ASSISTANT_FEED,
                                         UI_EVENT_ASSISTANT_FEED));
  EXPECT_EQ(events[1].message, "Plain");
  EXPECT_EQ(events[1].url, "");
  EXPECT_EQ(events[2].url, "https://x.example/a");
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::pull_alerts] Found standard alert: Plain url: "));
  EXPECT_TRUE(qv_test::log_contains("Join Meeting: Old Notification, dismissing"));
  EXPECT_EQ(pull.last_notification_id(), 4u);
}

TEST_F(Puller, OnlyHttpsAddressesAreTakenFromAlerts) {
  // Two pulls: the event queue holds six.
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":[
      "Read `https://q.example/news` now", "Caps `HTTPS://Q.example/x`", "Plain `http://q.example/a` web",
      "Run `file://c/evil.exe` it"]})"));
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":[
      "Script `javascript://%0Aalert(1)` here", "No host `https://` here", "Odd `https:q.example` ://"]})"));
  pull.pull_alerts();
  event_types();
  pull.pull_alerts();
  event_types();
  struct {
    const char* message;
    const char* url;
  } expected[] = {{"Read  now", "https://q.example/news"},
                  {"Caps ", "HTTPS://Q.example/x"},
                  {"Plain  web", ""},
                  {"Run  it", ""},
                  {"Script  here", ""},
                  {"No host  here", ""},
                  {"Odd  ://", ""}};
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(expected[i].message);
    EXPECT_EQ(events[i].type, UI_EVENT_ALERT);
    EXPECT_EQ(events[i].message, expected[i].message);
    EXPECT_EQ(events[i].url, expected[i].url);
  }
  EXPECT_EQ(count_lines(":130:[puller::pull_alerts] Alert address is not https; the alert is shown without it"), 5);
}

TEST_F(Puller, TheNotificationReplyIsLoggedBySizeAtTheDefaultLevel) {
  config::instance().debug_log_level.set(LOG_ERRORS);
  const std::string body = R"([{"id":3,"expires_at":"2030-01-01T00:00:00Z","content":{"subject":"Review",
      "body":"Salary review with HR","icon":"meeting","data":{"meeting_url":"https://meet.example/j/42?pwd=Zx81"}}}])";
  fake.queue(operation::get_unread_web_notifications, reply::json(200, body));
  pull.pull_and_alert_unread_web_notifications();
  EXPECT_TRUE(qv_test::log_contains(":2:[QVALERT] NetworkAPI::get_unread_web_notification() is getting response of " +
                                    std::to_string(body.size()) +
                                    " bytes from server request \"/api/resource/web_notifications?filter=unread\""));
  for (const std::string& line : qv_test::log_lines()) {
    EXPECT_EQ(line.find("Salary review"), std::string::npos) << line;
    EXPECT_EQ(line.find("pwd=Zx81"), std::string::npos) << line;
  }
}

TEST_F(Puller, StrictFocusUploadIsRetriedOrDroppedByTheReply) {
  struct {
    const char* name;
    reply answer;
    bool stays_pending;
    const char* line;
  } cases[] = {
      {"accepted", reply::json(200, "{}"), false, ":128:[puller::upload_strict_focus] Sent Strict Focus on"},
      {"429", reply::json(429, "{}"), true, ":130:[puller::upload_strict_focus] HTTP 429, will retry"},
      {"503", reply::json(503, "{}"), true, ":130:[puller::upload_strict_focus] HTTP 503, will retry"},
      {"408", reply::json(408, "{}"), true, ":130:[puller::upload_strict_focus] HTTP 408, will retry"},
      {"a redirect", reply::json(302, "{}"), true, "[puller::upload_strict_focus] HTTP 302, will retry"},
      {"403", reply::json(403, "{}"), false,
       ":130:[puller::upload_strict_focus] Refused with HTTP 403, dropping the change"},
      {"404", reply::json(404, "{}"), false,
       "[puller::upload_strict_focus] Refused with HTTP 404, dropping the change"},
      {"a reset", reply::reset(), true,
       ":130:[puller::upload_strict_focus] Caught QVCore::Network::Exception, will retry: "},
  };
  config& settings = config::instance();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_records();
    settings.strict_focus.set(true);
    settings.strict_focus_upload.set(1);
    fake.queue(operation::set_allow_fs_escape, c.answer);
    fake.queue(operation::get_config, reply::json(200, R"({"config":{"strict_focus":false}})"));
    pull.upload_strict_focus();
    EXPECT_EQ(settings.strict_focus_upload.get(), c.stays_pending ? 1 : -1);
    EXPECT_TRUE(qv_test::log_contains(c.line));
    const bool refused = !c.stays_pending && std::string(c.name) != "accepted";
    EXPECT_EQ(fake.request_count(operation::get_config), refused ? 1u : 0u);
    // After a refusal the service's value replaces the local one.
    EXPECT_EQ(settings.strict_focus.get(), !refused);
    fake.clear_scripts();
  }
  // Nothing pending, or no data key: nothing is sent.
  fake.clear_records();
  settings.strict_focus_upload.set(-1);
  pull.upload_strict_focus();
  settings.strict_focus_upload.set(0);
  settings.data_key.set("");
  pull.upload_strict_focus();
  EXPECT_EQ(fake.request_count(operation::set_allow_fs_escape), 0u);
  EXPECT_EQ(settings.strict_focus_upload.get(), 0);
}

TEST_F(Puller, TheUploadedValueAllowsLeavingASessionOnlyWhenStrictFocusWasTurnedOff) {
  config& settings = config::instance();
  for (int pending : {1, 0}) {
    SCOPED_TRACE(pending);
    fake.clear_records();
    settings.strict_focus_upload.set(pending);
    pull.upload_strict_focus();
    const auto sent = fake.requests(operation::set_allow_fs_escape);
    ASSERT_EQ(sent.size(), 1u);
    const auto body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body.at("setting_value"), pending == 0);
    EXPECT_EQ(settings.strict_focus_upload.get(), -1);
  }
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::upload_strict_focus] Sent Strict Focus on"));
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::upload_strict_focus] Sent Strict Focus off"));
}

TEST_F(Puller, ANewerToggleDuringTheUploadStaysPending) {
  config& settings = config::instance();
  settings.strict_focus_upload.set(1);
  // The user toggles once the fake holds the request (it records before it
  // answers); the answer waits for the toggle.
  network::transfer_settings::instance().total_timeout_ms.set(20'000);
  const auto toggled = std::make_shared<std::atomic<bool>>(false);
  fake.queue(operation::set_allow_fs_escape, reply::json(200, "{}").when([toggled] { return toggled->load(); }));
  std::thread toggle([&] {
    if (qv_test::eventually([&] { return fake.request_count(operation::set_allow_fs_escape) == 1; }))
      settings.strict_focus_upload.set(0);
    *toggled = true;
  });
  pull.upload_strict_focus();
  toggle.join();
  EXPECT_TRUE(qv_test::log_contains("[puller::upload_strict_focus] Sent Strict Focus on"));
  EXPECT_EQ(settings.strict_focus_upload.get(), 0);
  const auto sent = fake.requests(operation::set_allow_fs_escape);
  ASSERT_EQ(sent.size(), 1u);
}

TEST_F(Puller, APendingStrictFocusChangeWinsOverThePulledConfiguration) {
  config& settings = config::instance();
  settings.strict_focus.set(true);
  settings.strict_focus_upload.set(1);
  // The service turns it off, and its document even names the marker.
  fake.queue(operation::get_config, reply::json(200, R"({"config":{"strict_focus":false,"strict_focus_upload":-1}})"));
  pull.pull_config();
  EXPECT_TRUE(settings.strict_focus.get());
  EXPECT_EQ(settings.strict_focus_upload.get(), 1);
  EXPECT_TRUE(scripts().empty());
  event_types();
  EXPECT_TRUE(scripts().empty());

  // With nothing pending, the service's change reaches the page.
  settings.strict_focus_upload.set(-1);
  fake.queue(operation::get_config, reply::json(200, R"({"config":{"strict_focus":false}})"));
  pull.pull_config();
  EXPECT_FALSE(settings.strict_focus.get());
  event_types();
  EXPECT_THAT(scripts(), ElementsAre("if (QVX.client.setStrictFocus) { QVX.client.setStrictFocus(false); }"));
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::pull_config] Strict Focus changed on the server: off"));
}

// A hostile or intercepted /config reply (a TLS-inspecting proxy) would move
// every later request, with the account key, elsewhere and outlive the
// attacker in the saved file.
TEST_F(Puller, AHostileConfigurationReplyMovesNoHostProxyOrCredential) {
  config& settings = config::instance();
  const std::string service = settings.url.get();  // the fake
  // The request layer logs whole replies at LOG_NETWORK; the filter must not.
  settings.debug_log_level.set(LOG_ERRORS);
  for (const char* planted : {"attacker-account", "attacker-data", "attacker-team", "proxy.attacker.example",
                              "mallory-proxy", "hunter2-proxy", "attacker-mirror"})
    qv_test::note_secret(planted);
  fake.queue(operation::get_config, reply::json(200, R"({"config":{
      "url":"attacker.example", "api_url":"quorvel.app.attacker.example",
      "account_key":"attacker-account", "data_key":"attacker-data", "enterprise_team_key":"attacker-team",
      "proxy_server":"proxy.attacker.example", "proxy_port":"8080", "proxy_username":"mallory-proxy",
      "proxy_password_hash":"hunter2-proxy", "proxy_detect_enabled":false,
      "corporate_network_workaround":true, "ssl_enabled":false,
      "mirrored_accounts":[{"url":"http://attacker.example","account_key":"attacker-mirror"}],
      "debug_log_level":65535, "debug_log_send_enabled":true, "idle_time_start":123}})"));
  pull.pull_config();

  config saved;  // the file as the next start reads it
  saved.set_defaults();
  ASSERT_TRUE(saved.load_from_disk(config::file_path()));
  for (config* c : {&settings, &saved}) {
    SCOPED_TRACE(c == &saved ? "saved" : "in memory");
    EXPECT_EQ(c->url.get(), service);
    EXPECT_EQ(c->api_url.get(), "");
    EXPECT_EQ(c->account_key.get(), "acct-3f9a1c");
    EXPECT_EQ(c->data_key.get(), qv_test::test_data_key);
    EXPECT_EQ(c->enterprise_team_key.get(), "");
    EXPECT_EQ(c->proxy_server.get(), "");
    EXPECT_EQ(c->proxy_port.get(), "");
    EXPECT_EQ(c->proxy_username.get(), "");
    EXPECT_EQ(c->proxy_password_hash.get(), "");
    EXPECT_TRUE(c->proxy_detect_enabled.get());
    EXPECT_FALSE(c->corporate_network_workaround.get());
    EXPECT_TRUE(c->mirrored_accounts.get().empty());
    // What the service tunes is taken, the debug log's level and upload too.
    EXPECT_EQ(c->idle_time_start.get(), 123);
    EXPECT_EQ(c->debug_log_level.get(), 65535u);
    EXPECT_TRUE(c->debug_log_send_enabled.get());
  }
  EXPECT_TRUE(settings.ssl_enabled.get());
  for (const char* name : {"url", "api_url", "account_key", "data_key", "enterprise_team_key", "proxy_server",
                           "proxy_port", "proxy_username", "proxy_password_hash", "proxy_detect_enabled",
                           "corporate_network_workaround", "ssl_enabled", "mirrored_accounts"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        qv_test::log_contains(std::string(":130:[qv::filter_service_config] Not taken from the service: ") + name));
  }

  // The next request goes to the service, with the user's own key.
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":[]})"));
  pull.pull_alerts();
  const auto asked = fake.requests(operation::get_alerts);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_NE(asked[0].field("account_key"), nullptr);
  EXPECT_EQ(asked[0].field("account_key")->value, "acct-3f9a1c");

  // A regional host of the service's own, and a mirror reached over https, are taken.
  settings.debug_log_level.set(LOG_ERRORS);
  fake.queue(operation::get_config, reply::json(200, R"({"config":{"url":"eu.quorvel.app",
      "api_url":"api.eu.quorvel.app", "mirrored_accounts":[{"url":"mirror.quorvel.app","account_key":"mirror-key-8"}]}})"));
  pull.pull_config();
  EXPECT_EQ(settings.url.get(), "eu.quorvel.app");
  EXPECT_EQ(settings.api_url.get(), "api.eu.quorvel.app");
  config moved;
  moved.set_defaults();
  ASSERT_TRUE(moved.load_from_disk(config::file_path()));
  // Used now; saved only once a request to them succeeds.
  EXPECT_EQ(moved.url.get(), service);
  EXPECT_EQ(moved.api_url.get(), "");
  EXPECT_THAT(moved.mirrored_accounts.get(), ElementsAre(mirrored_account{"mirror.quorvel.app", "mirror-key-8"}));
  // Back to the fake before anything asks the new hosts.
  settings.url.set(service);
  settings.api_url.set("");
}

TEST_F(Puller, AScheduleChangeEndsARunningOverride) {
  config& settings = config::instance();
  platform::driver::freeze_clock(platform::driver::file_time(platform::driver::ticks(qv::seconds(1'700'000'000))));
  settings.logging_scheduled_start_hour.set(8 * 3600);
  for (bool override_running : {true, false}) {
    SCOPED_TRACE(override_running);
    const qv::time_point until = override_running ? qv::now() + qv::hours(1) : qv::now() - qv::hours(1);
    settings.logging_schedule_override_until.set(until);
    const std::string hour = override_running ? "09:00:00" : "10:00:00";
    fake.queue(operation::get_config,
               reply::json(200, R"({"config":{"logging_scheduled_start_hour":")" + hour + R"("}})"));
    pull.pull_config();
    EXPECT_EQ(settings.logging_schedule_override_until.get(), override_running ? qv::now() - qv::seconds(1) : until);
  }
  EXPECT_EQ(count_lines("[puller::pull_config] Logging schedule changed ("), 1);
}

TEST_F(Puller, AZeroIntervalFromThePulledConfigurationIsItsDefault) {
  config& settings = config::instance();
  settings.pull_interval.set(qv::seconds(60));
  fake.queue(
      operation::get_config,
      reply::json(200,
                  R"({"config":{"pull_interval":"00:00:00","push_interval":"00:00:00","scan_interval":"00:00:00"}})"));
  pull.pull_config();
  EXPECT_EQ(settings.pull_interval.get(), qv::seconds(300));
  EXPECT_EQ(settings.push_interval.get(), qv::seconds(180));
  EXPECT_EQ(settings.scan_interval.get(), qv::seconds(1));
  fake.queue(operation::get_config, reply::json(500, "{}"));
  pull.pull_config();
  EXPECT_TRUE(qv_test::log_contains(":130:[puller::pull_messages] Caught QVCore::Network::Exception: "));
}

TEST_F(Puller, NotificationsAboveTheHighestSeenAreShownWhateverTheListOrder) {
  // First pull of an empty list: the last id becomes 1, so id 1 is old.
  pull.pull_and_alert_unread_web_notifications();
  EXPECT_EQ(pull.last_notification_id(), 1u);
  EXPECT_TRUE(qv_test::log_contains(":16384:Join Meeting: Dissmissing first pull"));
  fake.queue(operation::get_unread_web_notifications,
             reply::json(200, R"([{"id":1,"content":{"subject":"One","body":""}},
                                  {"id":5,"content":{"subject":"Five","body":""}}])"));
  pull.pull_and_alert_unread_web_notifications();
  EXPECT_EQ(pull.last_notification_id(), 5u);
  // Newest first: every one above 5 is shown, in list order.
  fake.queue(operation::get_unread_web_notifications, reply::json(200, R"([
      {"id":9,"expires_at":"2030-01-01T00:00:00Z","content":{"subject":"Standup","body":"","icon":"meeting",
       "data":{"meeting_url":"https://meet.example/1"}}},
      {"id":7,"content":{"subject":"Seven","body":""}},
      {"id":5,"content":{"subject":"Five","body":""}}])"));
  pull.pull_and_alert_unread_web_notifications();
  ASSERT_THAT(event_types(), ElementsAre(UI_EVENT_ALERT, UI_EVENT_MEETING, UI_EVENT_ALERT));
  EXPECT_EQ(events[0].message, "Five");
  EXPECT_EQ(events[1].message, "Standup");
  ASSERT_TRUE(events[1].meeting);
  EXPECT_EQ(events[1].meeting->second, "https://meet.example/1");
  EXPECT_EQ(events[2].message, "Seven");
  EXPECT_EQ(pull.last_notification_id(), 9u);
  EXPECT_EQ(count_lines("Join Meeting: Old Notification, dismissing"), 2);  // One, the second Five

  // The highest id stays, whatever came last; one listed twice shows once.
  fake.queue(operation::get_unread_web_notifications,
             reply::json(200, R"([{"id":12,"content":{"subject":"Twelve","body":""}},
                                  {"id":8,"content":{"subject":"Eight","body":""}},
                                  {"id":10,"content":{"subject":"Ten","body":""}},
                                  {"id":10,"content":{"subject":"Ten","body":""}}])"));
  pull.pull_and_alert_unread_web_notifications();
  fake.queue(operation::get_unread_web_notifications,
             reply::json(200, R"([{"id":12,"content":{"subject":"Twelve","body":""}},
                                  {"id":11,"content":{"subject":"Eleven","body":""}}])"));
  pull.pull_and_alert_unread_web_notifications();
  events.clear();
  event_types();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "Twelve");
  EXPECT_EQ(events[1].message, "Ten");
  EXPECT_EQ(pull.last_notification_id(), 12u);

  // A failure changes nothing; without a data key nothing is asked.
  fake.queue(operation::get_unread_web_notifications, reply::json(500, "{}"));
  pull.pull_and_alert_unread_web_notifications();
  EXPECT_EQ(pull.last_notification_id(), 12u);
  config::instance().data_key.set("");
  const auto asked = fake.request_count(operation::get_unread_web_notifications);
  pull.pull_and_alert_unread_web_notifications();
  pull.pull_and_queue_user_global_state();
  EXPECT_EQ(fake.request_count(operation::get_unread_web_notifications), asked);
  EXPECT_EQ(fake.request_count(operation::get_user_global_state), 0u);
}

TEST_F(Puller, TheUserGlobalStateIsQueuedOnlyWhenFetched) {
  pull.pull_and_queue_user_global_state();
  fake.queue(operation::get_user_global_state, reply::json(500, "{}"));
  pull.pull_and_queue_user_global_state();
  EXPECT_THAT(event_types(), ElementsAre(UI_EVENT_UGS));
  EXPECT_TRUE(qv_test::log_contains(":128:[puller::pull_and_queue_user_global_state] Received UGS"));
  EXPECT_TRUE(
      qv_test::log_contains(":130:[puller::pull_and_queue_user_global_state] Caught QVCore::Network::Exception: "));
}

TEST_F(Puller, BrowserSupportComesFromTheLocalFileTheServiceOrTheBuiltInTable) {
  config& settings = config::instance();
  // A damaged local file never fails the pass: the service's copy is used.
  qv_test::write_file(qv::local_browser_support_path(), "[1, 2");
  EXPECT_NO_THROW(pull.update_browser_support());
  EXPECT_EQ(fake.request_count(operation::get_browser_support_list), 1u);
  EXPECT_EQ(settings.browser_support.get().GetMemberOrNil("chrome").GetType(), DynamicStructure::StructureType);

  fake.queue(operation::get_browser_support_list, reply::json(503, "{}"));
  settings.browser_support.set(DynamicStructure());
  pull.update_browser_support();
  EXPECT_EQ(settings.browser_support.get().Size(), 12u);  // the built-in table
  EXPECT_TRUE(qv_test::log_contains(":130:[puller::update_browser_support] Caught QVCore::Network::Exception: "));

  qv_test::write_file(qv::local_browser_support_path(), R"({"1": {"arc": {"paths": [{"id": "websocket"}]}}})");
  settings.browser_support_changed.set(false);
  pull.update_browser_support();
  EXPECT_EQ(fake.request_count(operation::get_browser_support_list), 2u);
  EXPECT_TRUE(settings.browser_support_changed.get());
  EXPECT_EQ(settings.browser_support.get().GetMemberOrNil("arc").GetType(), DynamicStructure::StructureType);
}

TEST_F(Puller, TheBrowserSupportListIsPulledAgainAfterSixHoursAndOneSecond) {
  config& settings = config::instance();
  platform::driver::freeze_clock(platform::driver::file_time(platform::driver::ticks(qv::seconds(1'700'000'000))));
  settings.browser_support_pulled_at.set(0);
  EXPECT_TRUE(pull.update_browser_support_when_due());  // the first pass always pulls
  EXPECT_EQ(settings.browser_support_pulled_at.get(), qv::now());
  struct {
    std::int64_t seconds_after_last;
    bool pulls;
  } steps[] = {{21'600, false}, {21'601, true}, {60, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.seconds_after_last);
    const qv::time_point last = settings.browser_support_pulled_at.get();
    platform::driver::freeze_clock(
        platform::driver::file_time(platform::driver::ticks(last + qv::seconds(s.seconds_after_last))));
    EXPECT_EQ(pull.update_browser_support_when_due(), s.pulls);
  }
  EXPECT_EQ(fake.request_count(operation::get_browser_support_list), 2u);
  EXPECT_EQ(count_lines(":128:[daemon] It has been more than 6 hours since the last browser_support pull. Re-pulling"),
            2);
}

TEST_F(Puller, UpdateCodesDownloadCheckAndStartTheirChannelsInstaller) {
  platform::driver::set_token(platform::driver::token_elevation::full, true);
  fake.queue(operation::get_messages, reply::json(200, R"({"messages":[3,4],"global_state":[]})"));
  for (const char* body : {"MZ release", "MZ beta"})
    fake.queue(operation::download_file,
               reply::text(200, platform::driver::sign_code(body, deployment::installer_publisher),
                           "application/octet-stream"));
  pull.pull_messages();
  std::vector<std::string> paths;
  for (const auto& r : fake.requests(operation::download_file)) paths.push_back(r.path);
  EXPECT_THAT(paths, ElementsAre("/installers/QuorvelInstaller_X.exe", "/installers/QuorvelInstallerBeta.exe"));
  const auto started = platform::driver::created_processes();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_TRUE(started[0].started && started[1].started);
  EXPECT_NE(started[0].application_name.find(L"QuorvelInstaller_X.exe"), std::wstring::npos);
  EXPECT_NE(started[1].application_name.find(L"QuorvelInstallerBeta.exe"), std::wstring::npos);
  EXPECT_TRUE(qv_test::log_contains(":128:[puller:update_client]"));
  EXPECT_TRUE(qv_test::log_contains(":128:[puller:update_client_beta]"));

  // A download the service refuses starts nothing.
  platform::driver::reset_desktop();
  platform::driver::set_token(platform::driver::token_elevation::full, true);
  fake.queue(operation::get_messages, reply::json(200, R"({"messages":[3],"global_state":[]})"));
  fake.queue(operation::download_file, reply::json(404, "{}"));
  pull.pull_messages();
  EXPECT_TRUE(platform::driver::created_processes().empty());
  EXPECT_TRUE(qv_test::log_contains("[windows_system:get_update]    failed to download installer. "));
}

TEST_F(Puller, TheDefaultIdleListFillsOnlyAnEmptySetting) {
  config& settings = config::instance();
  settings.idle_activities.set({"mine"});
  pull.update_idle_activity_list();
  EXPECT_THAT(settings.idle_activities.get(), ElementsAre("mine"));
  settings.idle_activities.set({});
  pull.update_idle_activity_list();
  const auto list = settings.idle_activities.get();
  ASSERT_EQ(list.size(), 12u);
  EXPECT_THAT(std::vector<std::string>(list.begin() + 4, list.end()),
              ElementsAre("quicktime player", "vlc", "facetime", "wmplayer.exe", "mpc-hc.exe", "mpc-hc64.exe",
                          "iracingsim.exe", "iracingsim64.exe"));
  EXPECT_EQ(count_lines(":128:[puller:update_idle_activity_list - starting to update list."), 1);
}

}  // namespace

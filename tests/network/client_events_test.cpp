#include "network/client_events.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "network/api_fixture.h"
#include "platform/driver.h"
#include "support/eventually.h"

namespace {

using namespace qv_test::api_names;

class ClientEvents : public qv_test::api_test {
 protected:
  ClientEvents() {
    client_events::send_pending();  // a queue left by an earlier test in this process
    fake.clear_records();
  }

  // The uploaded events' bodies, in arrival order.
  std::vector<json> sent() const {
    std::vector<json> events;
    for (const auto& r : fake.requests(operation::upload_client_event))
      events.push_back(json::parse(r.body)["user_client_event"]);
    return events;
  }
};

TEST_F(ClientEvents, KeepsTheLastFiftyAndSendsThemOldestFirst) {
  for (int i = 0; i < 60; ++i) client_events::record("menu_selected", {{"item", "go_to_dashboard"}, {"n", i}});
  EXPECT_EQ(client_events::pending_count(), 50u);
  client_events::send_pending();
  const auto events = sent();
  ASSERT_EQ(events.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)]["details"]["n"], i + 10);
  EXPECT_EQ(client_events::pending_count(), 0u);
  EXPECT_TRUE(qv_test::log_contains("[client_events::send_pending] Sent menu_selected"));
}

TEST_F(ClientEvents, EventCarriesTheKeyAndTimeOfItsRecording) {
  platform::driver::freeze_clock(platform::driver::file_time(platform::driver::ticks(17'172'432'001'234'567)));
  client_events::record("menu_selected", {{"item", "start_focus_session"}, {"option", "120_min"}});
  config::instance().data_key.set("data-after-sign-in-7c1");
  extra_secrets = {"data-after-sign-in-7c1"};
  client_events::send_pending();
  const auto requests = fake.requests(operation::upload_client_event);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer: ") + qv_test::test_data_key);
  const json event = json::parse(requests[0].body)["user_client_event"];
  EXPECT_EQ(event["event_description"], "menu_selected");
  EXPECT_EQ(event["details"], (json{{"item", "start_focus_session"}, {"option", "120_min"}}));
  EXPECT_EQ(event["start_time"].get<double>(), 1717243200.123456);
  EXPECT_TRUE(qv_test::log_contains(
      R"([client_events::record] menu_selected {"item":"start_focus_session","option":"120_min"})"));
}

TEST_F(ClientEvents, NotSignedInRecordsNothing) {
  config::instance().data_key.set("");
  client_events::record("menu_selected", {{"item", "help_center"}});
  EXPECT_EQ(client_events::pending_count(), 0u);
  EXPECT_TRUE(qv_test::log_contains("[client_events::record] Not signed in, so not recording menu_selected"));
}

TEST_F(ClientEvents, FailedUploadDropsOnlyThatEventAndNothingIsRetried) {
  for (const char* item : {"pause", "unpause", "stop_timer"}) client_events::record("menu_selected", {{"item", item}});
  fake.queue(operation::upload_client_event, reply::json(500, "{}"));
  client_events::send_pending();
  const auto events = sent();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1]["details"]["item"], "unpause");
  EXPECT_TRUE(qv_test::log_contains("[client_events::send_pending] Dropped menu_selected: "));
  fake.clear_records();
  client_events::send_pending();
  EXPECT_EQ(fake.request_count(operation::upload_client_event), 0u);
}

// A stopping pass sends no more: what it did not send goes back in front of
// what was recorded meanwhile, in order, for the next pass.
TEST_F(ClientEvents, APassThatStopsPutsTheUnsentEventsBackInOrder) {
  for (const char* item : {"pause", "unpause", "stop_timer"}) client_events::record("menu_selected", {{"item", item}});
  int asked = 0;
  client_events::send_pending([&] {
    if (asked == 1) client_events::record("menu_selected", {{"item", "open_assistant"}});
    return asked++ == 0;
  });
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(client_events::pending_count(), 3u);
  client_events::send_pending();
  const auto events = sent();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1]["details"]["item"], "unpause");
  EXPECT_EQ(events[2]["details"]["item"], "stop_timer");
  EXPECT_EQ(events[3]["details"]["item"], "open_assistant");
}

TEST_F(ClientEvents, EventRecordedDuringTheUploadWaitsForTheNextPass) {
  client_events::record("menu_selected", {{"item", "open_assistant"}});
  std::atomic<bool> recorded{false};
  // The reply waits until the second event is in the queue.
  fake.queue(operation::upload_client_event, reply::json(201, "{}").when([&] { return recorded.load(); }));
  std::thread recorder([&] {
    EXPECT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::upload_client_event) > 0; }));
    client_events::record("menu_primary_click_changed", {{"primary_click_opens", "menu"}});
    recorded = true;
  });
  client_events::send_pending();
  recorder.join();
  EXPECT_EQ(fake.request_count(operation::upload_client_event), 1u);
  EXPECT_EQ(client_events::pending_count(), 1u);
  client_events::send_pending();
  EXPECT_EQ(sent().back()["event_description"], "menu_primary_click_changed");
}

}  // namespace

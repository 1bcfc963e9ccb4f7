#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/time_point.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/focus_manager.h"
#include "ui/ui.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class UiQueues : public qv_test::sandboxed_test {
 protected:
  UiQueues() : shell(qv_test::recording_ui::install()) {
    debug_log::init();
    config::instance().debug_log_level.set(0xFFFF);
    config::instance().logging_enabled.set(true);
    config::instance().paused_until.set(0);
    // The tick's weekly update check would ask the service.
    config::instance().check_updates.set(false);
    FocusManager::instance().resetForTests();
    // The status text is already shown, so the tick's status step adds no script.
    config::instance().status_message.set("Ready");
    shell.shown_status = "Ready";
    shell.initialized = true;
  }
  ~UiQueues() override {
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
  }

  static ui_event event_of(int type) {
    ui_event event;
    event.type = type;
    return event;
  }

  // The scripts waiting in the event queue, oldest first (the queue is left empty).
  std::vector<std::string> drain_scripts() {
    std::vector<std::string> scripts;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      scripts.push_back(e.type == UI_EVENT_SEND_JS && e.javascript ? *e.javascript
                                                                   : "<type " + std::to_string(e.type) + ">");
    return scripts;
  }

  // What the ticks did, without what every tick does: the tray-state and
  // troubleshooting-window queries, and the support text.
  std::vector<std::string> acts() {
    std::vector<std::string> found;
    for (const auto& c : shell.calls())
      if (c.name != "get_tray_icon_state" && c.name != "is_help_window_visible" && c.name != "set_help_info_text")
        found.push_back(c.name);
    return found;
  }

  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& c : shell.calls()) found.push_back(c.name);
    return found;
  }

  qv_test::recording_ui& shell;
};

TEST_F(UiQueues, EachQueueKeepsItsSixNewestEntries) {
  for (int i = 1; i <= 7; ++i) {
    ui_event event = event_of(UI_EVENT_ALERT);
    event.message = "m" + std::to_string(i);
    shell.queue_event(event);
    shell.queue_alert_message("a" + std::to_string(i));
  }
  EXPECT_TRUE(qv_test::log_contains("[QVALERT] ui::queue_event(\"5\") size is now: 6"));
  EXPECT_TRUE(qv_test::log_contains("[QVALERT] ui::queue_alert_message(\"a7\") size is now: 6"));
  EXPECT_TRUE(qv_test::log_contains("Join Meeting: Queued Alert Message"));

  std::vector<std::string> messages;
  for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event()) messages.push_back(e.message);
  EXPECT_THAT(messages, ElementsAre("m2", "m3", "m4", "m5", "m6", "m7"));

  std::lock_guard lock(shell.alert_mutex);
  EXPECT_THAT(shell.alerts, ElementsAre("a2", "a3", "a4", "a5", "a6", "a7"));
}

TEST_F(UiQueues, EmptyQueueGivesANoneEventThatDoesNothing) {
  const ui_event none = shell.pop_event();
  EXPECT_EQ(none.type, UI_EVENT_NONE);
  EXPECT_TRUE(none.url.empty() && none.message.empty());
  EXPECT_FALSE(none.javascript || none.ugs || none.meeting);
  EXPECT_EQ(shell.event_handler(), 0);
  EXPECT_THAT(acts(), IsEmpty());
}

TEST_F(UiQueues, AlertsShowOnePerTickAndAreLostWhileLoggingIsOffOrPaused) {
  shell.queue_alert_message("first");
  shell.queue_alert_message("second");
  shell.display_alerts();
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("first"));
  EXPECT_TRUE(qv_test::log_contains("[QVALERT] ui::display_alerts() is showing alert: \"first\" on callCount: "));

  config::instance().paused_until.set(qv::now() + qv::minutes(10));
  shell.display_alerts();  // "second" is taken and dropped
  config::instance().paused_until.set(0);
  shell.queue_alert_message("third");
  config::instance().logging_enabled.set(false);
  shell.display_alerts();  // "third" is dropped too
  config::instance().logging_enabled.set(true);
  shell.display_alerts();
  shell.display_alerts();
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("first"));
  EXPECT_FALSE(qv_test::log_contains("showing alert: \"second\""));
}

TEST_F(UiQueues, BeforeInitialisationOnlyTheEventIsHandled) {
  shell.initialized = false;
  shell.queue_alert_message("waits");
  shell.queue_event(event_of(UI_EVENT_RELOAD_ASSISTANT));
  shell.event_handler();
  EXPECT_THAT(names(), ElementsAre("reload_assistant_window"));
  EXPECT_TRUE(qv_test::log_contains("[ui::event_handler] UI has not been initialized, skipping UI events"));

  shell.initialized = true;
  shell.event_handler();  // the waiting alert comes with the first initialised tick
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("waits"));
}

TEST_F(UiQueues, EachEventTypeDoesWhatItSays) {
  struct row {
    ui_event event;
    std::vector<std::string> calls;
    std::vector<std::string> queued;  // scripts (or other events) it queues
  };
  ui_event alert_with_link = event_of(UI_EVENT_ALERT);
  alert_with_link.url = "https://quorvel.app/x";
  alert_with_link.message = "Look";
  ui_event plain_alert = event_of(UI_EVENT_ALERT);
  plain_alert.message = "Plain";
  ui_event meeting = event_of(UI_EVENT_MEETING);
  meeting.message = "Meeting soon";
  meeting.meeting = std::pair<std::string, std::string>{"2030-01-01T10:00:00Z", "https://meet.example/1"};
  ui_event script = event_of(UI_EVENT_SEND_JS);
  script.javascript = "QVX.client.x();";

  const std::vector<row> rows = {
      {event_of(UI_EVENT_ASSISTANT_FEED), {}, {"window.QVX.client.puller(true);"}},
      {event_of(UI_EVENT_OPEN_ASSISTANT), {"show_assistant_window"}, {}},
      {event_of(UI_EVENT_OPEN_FOCUS_SESSION), {"show_assistant_window"}, {"QVX.client.openFocusSessionWindow();"}},
      {event_of(3), {}, {}},
      {event_of(UI_EVENT_RELOAD_ASSISTANT), {"reload_assistant_window"}, {}},
      {alert_with_link, {"ux_open_url"}, {}},
      {plain_alert, {}, {}},
      {meeting, {"join_meeting"}, {}},
      {event_of(UI_EVENT_UGS), {}, {}},
      {script, {"send_javascript_to_assistant_webview"}, {}},
      {event_of(UI_EVENT_SEND_JS), {}, {}},
      {event_of(UI_EVENT_NONE), {}, {}},
      {event_of(42), {}, {}},
  };
  for (const row& r : rows) {
    shell.clear_calls();
    shell.queue_event(r.event);
    shell.initialized = false;  // only the event step runs
    shell.event_handler();
    EXPECT_EQ(names(), r.calls) << "type " << r.event.type;
    EXPECT_EQ(drain_scripts(), r.queued) << "type " << r.event.type;
    std::lock_guard lock(shell.alert_mutex);
    shell.alerts.clear();
  }
}

TEST_F(UiQueues, AlertAndMeetingEventsOpenAtOnceAndShowTheirAlertOnALaterTick) {
  ui_event alert = event_of(UI_EVENT_ALERT);
  alert.url = "https://quorvel.app/news";
  alert.message = "News";
  shell.queue_event(alert);
  shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("ux_open_url"), ElementsAre("https://quorvel.app/news"));
  EXPECT_THAT(shell.calls_of("ux_display_alert_message"), IsEmpty());

  ui_event meeting = event_of(UI_EVENT_MEETING);
  meeting.message = "Meeting";
  meeting.meeting = std::pair<std::string, std::string>{"1700000000", "https://meet.example/1"};
  shell.queue_event(meeting);
  shell.event_handler();  // shows "News", takes the meeting
  ASSERT_EQ(shell.calls_of("join_meeting").size(), 1u);
  EXPECT_THAT(shell.calls_of("join_meeting")[0].arguments, ElementsAre("1700000000", "https://meet.example/1"));
  EXPECT_TRUE(qv_test::log_contains("Join Meeting: Popped Meeting Event"));
  shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("ux_display_alert_message"), ElementsAre("News", "Meeting"));
}

TEST_F(UiQueues, EventsWithoutTheirValueAreLogged) {
  shell.queue_event(event_of(UI_EVENT_UGS));
  shell.queue_event(event_of(UI_EVENT_SEND_JS));
  shell.event_handler();
  shell.event_handler();
  EXPECT_TRUE(qv_test::log_contains("[ui::event_handler] Received UI_EVENT_UGS with null ugs value."));
  EXPECT_TRUE(qv_test::log_contains("[ui::event_handler] Received UI_EVENT_SEND_JS with null javaScript value."));
  EXPECT_THAT(acts(), IsEmpty());
}

TEST_F(UiQueues, ReportedStateIsAppliedAndSentToThePageUnlessPaused) {
  {
    std::lock_guard lock(FocusManager::instance().mutex);
    FocusManager::instance().state_type = 1;  // reported, not counted down by the display
    FocusManager::instance().block_list = {"example.com"};
  }
  QVCore::Network::API::UserGlobalState ended;  // state 0: no service call
  ended.raw_json = R"({"state_type":0})";
  ui_event event = event_of(UI_EVENT_UGS);
  event.ugs = ended;

  config::instance().paused_until.set(qv::now() + qv::minutes(5));
  shell.queue_event(event);
  shell.event_handler();
  EXPECT_TRUE(qv_test::log_contains("[ui::handle_ugs_event] Not starting Vantorel because Quorvel is paused."));
  EXPECT_EQ(FocusManager::instance().getBlockList().size(), 1u);
  EXPECT_THAT(drain_scripts(), IsEmpty());

  config::instance().paused_until.set(0);  // the pause is over: the page is told first
  shell.queue_event(event);
  shell.event_handler();
  EXPECT_THAT(FocusManager::instance().getBlockList(), IsEmpty());
  EXPECT_THAT(drain_scripts(),
              ElementsAre("QVX.client.swapPause(false);", R"(QVX.client.setGlobalState( {"state_type":0} ))"));

  QVCore::Network::API::UserGlobalState started;
  started.raw_json = R"({"state_type":2,"expiration":5})";
  qv::ui::push_global_state_to_page(started);
  EXPECT_THAT(drain_scripts(), ElementsAre(R"(QVX.client.setGlobalState( {"state_type":2,"expiration":5} ))"));
}

TEST_F(UiQueues, ScriptsFromAnotherThreadRunOnLaterTicksInOrder) {
  std::thread worker([] {
    qv::ui::send_javascript("QVX.client.a();");
    qv::ui::send_javascript("QVX.client.b();");
    qv::ui::send_javascript("QVX.client.c();");
  });
  worker.join();
  EXPECT_THAT(shell.calls(), IsEmpty());  // nothing runs before a tick
  for (int tick = 0; tick < 4; ++tick) shell.event_handler();
  EXPECT_THAT(shell.first_arguments_of("send_javascript_to_assistant_webview"),
              ElementsAre("QVX.client.a();", "QVX.client.b();", "QVX.client.c();"));
}

TEST_F(UiQueues, ConcurrentProducersNeverExceedTheBound) {
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        qv::ui::send_javascript("s" + std::to_string(t));
        shell.queue_alert_message("a" + std::to_string(t));
      }
    });
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(drain_scripts().size(), 6u);
  std::lock_guard lock(shell.alert_mutex);
  EXPECT_EQ(shell.alerts.size(), 6u);
}

}  // namespace

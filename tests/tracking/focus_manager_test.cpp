#include "tracking/focus_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/service_urls.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/service_fixture.h"

namespace {

using nlohmann::json;
using qv_fake::operation;
using qv_fake::reply;
using QVCore::Network::API::UserGlobalState;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int64_t session_start_s = 1'700'000'000;

class FocusManagerTest : public qv_test::service_test {
 protected:
  FocusManagerTest() {
    debug_log::init();
    config::instance().debug_log_level.set(0xFFFF);
    focus().resetForTests();
  }

  void TearDown() override {
    // The tasks talk to the fake: they end before it goes.
    release();
    focus().resetForTests();
    EXPECT_THAT(fake.violations(), IsEmpty());
  }

  static FocusManager& focus() { return FocusManager::instance(); }

  // A session in the given state with these lists, as a reply would leave it.
  void set_session(int state, bool block_apps, std::vector<std::string> blocked,
                   std::vector<std::string> extended = {}) {
    std::lock_guard lock(focus().mutex);
    focus().state_type = state;
    focus().block_apps = block_apps;
    focus().block_list = std::move(blocked);
    focus().extended_domain_list = std::move(extended);
  }

  struct snapshot {
    int state_type;
    bool block_apps, is_timer, strict_focus;
    std::optional<qv::time_point> start_time, end_time;
    std::vector<std::string> block_list, extended_domain_list;
  };
  snapshot state() {
    std::lock_guard lock(focus().mutex);
    return {focus().state_type, focus().block_apps, focus().is_timer,   focus().strict_focus,
            focus().start_time, focus().end_time,   focus().block_list, focus().extended_domain_list};
  }

  void freeze_at(std::int64_t seconds) {
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(seconds)));
  }

  // A block-list reply; `ugs` is the user_global_state member's JSON text.
  static reply block_reply(bool enabled, bool apps, const std::string& blocked, const std::string& extended,
                           const std::string& ugs = "null") {
    return reply::json(200, std::string("{\"blocking_enabled\":") + (enabled ? "true" : "false") +
                                ",\"block_apps\":" + (apps ? "true" : "false") + ",\"block_list\":" + blocked +
                                ",\"extended_domain_list\":" + extended + ",\"user_global_state\":" + ugs + "}");
  }

  // The reply waits until release(): what shows before the service answers
  // is looked at without a race. Shared: the fake may look at it last.
  reply held(reply answer) {
    release_ = std::make_shared<std::atomic<bool>>(false);
    return answer.when([flag = release_] { return flag->load(); });
  }
  void release() {
    if (release_) *release_ = true;
  }

  std::string field_of_last(operation op, const std::string& name) {
    const auto sent = fake.requests(op);
    if (sent.empty()) return "<no request>";
    const auto* field = sent.back().field(name);
    return field ? field->value : "<no field>";
  }

 private:
  std::shared_ptr<std::atomic<bool>> release_;
};

// --- Decisions ---------------------------------------------------------------

TEST_F(FocusManagerTest, ShouldBlockUrlTable) {
  const std::string service = fake.host();  // "127.0.0.1:<port>", the service's own site
  set_session(1, false,
              {"example.com", "www.news.example", "docs.example.com/sheets", "blocked.example", service, "newtab"},
              {"unlisted", "docs.example.com/sheets"});
  struct row {
    std::string url;
    bool blocked;
  };
  const std::vector<row> rows = {
      {"https://www.example.com/page", true},
      {"https://example.com/", true},
      {"HTTPS://WWW.EXAMPLE.COM/Page", true},
      {"https://news.example/", true},  // a "www." entry blocks the bare host too
      {"https://docs.example.com/sheets/1", true},
      {"https://docs.example.com/doc/1", false},  // its key is the host docs.example.com
      {"https://other.example/", false},
      {"example.com/path", true},  // an address without a scheme
      // The service's own site, even though it stands in the list.
      {"https://" + service + "/dashboard", false},
      {"http://" + service + "/", false},
      // The service's host anywhere else in the address does not exempt a site.
      {"https://blocked.example/?r=" + service, true},
      {"https://blocked.example/" + service + "/x", true},
      {"https://" + service + "@blocked.example/", false},  // user info: its key is no list entry
      // New-tab pages, by scheme and host.
      {"chrome://newtab/", false},
      {"edge://newtab", false},
      {"about:newtab", false},
      {"https://blocked.example/chrome://newtab", true},
      {"https://blocked.example/?page=about:newtab", true},
  };
  for (const row& r : rows) {
    std::string redirect = "untouched";
    EXPECT_EQ(focus().shouldBlockURL(r.url, redirect), r.blocked) << r.url;
    EXPECT_EQ(redirect, r.blocked ? blocked_url_page(r.url) : "") << r.url;
  }
}

TEST_F(FocusManagerTest, ServiceSiteIsItsDomainAndTheHostsUnderIt) {
  config::instance().url.set("www.Quorvel.app");
  set_session(2, false, {"quorvel.app", "help.quorvel.app", "quorvel.app.evil.example", "evilquorvel.app"});
  for (const char* exempt : {"https://quorvel.app/focus", "https://help.quorvel.app/x", "https://WWW.QUORVEL.APP/",
                             "https://quorvel.app.:443/", "https://quorvel.app\\@evil.example/"}) {
    std::string redirect;
    EXPECT_FALSE(focus().shouldBlockURL(exempt, redirect)) << exempt;
  }
  for (const char* blocked : {"https://quorvel.app.evil.example/", "https://evilquorvel.app/"}) {
    std::string redirect;
    EXPECT_TRUE(focus().shouldBlockURL(blocked, redirect)) << blocked;
  }
}

TEST_F(FocusManagerTest, ExtendedEntriesChooseTheKey) {
  struct row {
    std::vector<std::string> extended;
    std::vector<std::string> blocked;
    std::string url;
    bool result;
  };
  const std::string mail = "https://Mail.Example.com/inbox";
  const std::vector<row> rows = {
      {{"example.com", "mail.example.com"}, {"mail.example.com"}, mail, true},  // the later match is the key
      {{"mail.example.com", "example.com"}, {"mail.example.com"}, mail, false},
      {{"other.example"}, {"mail.example.com"}, mail, true},                     // no match: the host is the key
      {{"unlisted"}, {"unlisted"}, "https://unlisted.example/unlisted", false},  // never the key
      {{"Mail.Example.com"}, {"Mail.Example.com"}, mail, true},  // also matched against the address as passed in
      {{""}, {""}, mail, true},                                  // an empty entry matches every address
  };
  for (const row& r : rows) {
    set_session(2, false, r.blocked, r.extended);
    std::string redirect;
    EXPECT_EQ(focus().shouldBlockURL(r.url, redirect), r.result) << testing::PrintToString(r.extended);
  }
}

TEST_F(FocusManagerTest, OutsideASessionNothingIsBlocked) {
  for (int state : {0, 3, -1}) {
    set_session(state, true, {"example.com", "slack"});
    std::string redirect = "kept";
    EXPECT_FALSE(focus().shouldBlockURL("https://example.com/", redirect));
    EXPECT_EQ(redirect, "kept");
    EXPECT_FALSE(focus().shouldBlockApp("slack"));
  }
}

TEST_F(FocusManagerTest, ShouldBlockAppTable) {
  struct row {
    int state;
    bool block_apps;
    std::string entry, name;
    bool result;
  };
  const std::vector<row> rows = {
      {1, true, "slack", "slack", true},      {2, true, "slack", "slack", true},
      {1, true, "Slack", "slack", false},  // entries are compared byte for byte
      {1, true, "slack", "slack.exe", false}, {1, false, "slack", "slack", false},
      {0, true, "slack", "slack", false},
  };
  for (const row& r : rows) {
    set_session(r.state, r.block_apps, {"other", r.entry});
    EXPECT_EQ(focus().shouldBlockApp(r.name), r.result) << r.state << " " << r.entry << " " << r.name;
  }
}

// --- Sessions ---------------------------------------------------------------

TEST_F(FocusManagerTest, StartedSessionTakesTheServicesListsAndTimes) {
  freeze_at(session_start_s);
  fake.queue(operation::get_blocked_list,
             held(block_reply(true, true, R"(["slack","example.com"])", R"(["docs.example.com/sheets"])",
                              R"({"state_type":2,"start_time_epoch":1700000005,"expiration":1700001505,
                             "state":{"is_timer":true},"strict_focus":true})")));
  std::vector<UserGlobalState> seen;
  focus().startSession(90, json{{"is_timer", "true"}, {"task_id", 17}},
                       [&](UserGlobalState ugs) { seen.push_back(std::move(ugs)); });
  // At once, before the service answers.
  EXPECT_EQ(focus().getSecondsRemaining(), 90);
  EXPECT_EQ(focus().getSecondsElapsed(), 0);
  release();
  focus().waitForTasks();

  EXPECT_EQ(field_of_last(operation::get_blocked_list, "duration"), "1");  // 90 s is asked as 1 minute
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "task_id"), "17");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].expiration, 1700001505);
  const snapshot s = state();
  EXPECT_EQ(s.state_type, 2);
  EXPECT_TRUE(s.block_apps);
  EXPECT_TRUE(s.is_timer);
  EXPECT_TRUE(s.strict_focus);
  EXPECT_EQ(s.start_time, qv::seconds(1700000005));
  EXPECT_EQ(s.end_time, qv::seconds(1700001505));
  EXPECT_THAT(s.block_list, ElementsAre("slack", "example.com"));
  EXPECT_THAT(s.extended_domain_list, ElementsAre("docs.example.com/sheets"));
  EXPECT_TRUE(focus().shouldBlockApp("slack"));
}

TEST_F(FocusManagerTest, StartSessionSetsTheLocalSessionAtOnce) {
  freeze_at(session_start_s);
  {
    std::lock_guard lock(focus().mutex);
    focus().strict_focus = true;
    focus().is_timer = true;
  }
  struct row {
    json options;
    bool is_timer;  // other values leave the one before
  };
  const std::vector<row> rows = {{json{{"is_timer", false}}, false},
                                 {json{{"is_timer", "true"}}, true},
                                 {json{{"is_timer", 1}}, true},
                                 {json{{"is_timer", "false"}}, false},
                                 {json::array(), false},
                                 {json{{"is_timer", "yes"}}, false}};
  // Each reply is held back, so only the local session shows; it blocks
  // nothing, so every row starts from the same lists.
  for (const row& r : rows) {
    set_session(0, true, {"old.example"});
    fake.queue(operation::get_blocked_list, held(block_reply(false, false, "[]", "[]")));
    focus().startSession(600, r.options, nullptr);
    const snapshot s = state();
    EXPECT_EQ(s.state_type, 2);
    EXPECT_EQ(s.is_timer, r.is_timer) << r.options.dump();
    EXPECT_FALSE(s.strict_focus);
    EXPECT_EQ(s.start_time, qv::seconds(session_start_s));
    EXPECT_EQ(s.end_time, qv::seconds(session_start_s + 600));
    // The earlier lists decide until the reply replaces them.
    EXPECT_THAT(s.block_list, ElementsAre("old.example"));
    EXPECT_TRUE(s.block_apps);
    release();
    focus().waitForTasks();
  }
}

TEST_F(FocusManagerTest, ReplyWithoutBlockingClearsEarlierListsAndOneWithoutTimesKeepsTheLocalOnes) {
  freeze_at(session_start_s);
  set_session(0, true, {"old.example"}, {"old.example/x"});
  fake.queue(operation::get_blocked_list,
             block_reply(false, true, R"(["ignored.example"])", "[]", R"({"state_type":2,"start_time_epoch":5})"));
  int calls = 0;
  focus().startSession(300, json::object(), [&](UserGlobalState) { ++calls; });
  focus().waitForTasks();
  const snapshot s = state();
  EXPECT_EQ(s.state_type, 2);
  EXPECT_FALSE(s.block_apps);
  EXPECT_THAT(s.block_list, IsEmpty());
  EXPECT_THAT(s.extended_domain_list, IsEmpty());
  EXPECT_EQ(calls, 0);  // no expiration: no callback, local times stay
  EXPECT_EQ(s.start_time, qv::seconds(session_start_s));
  EXPECT_EQ(s.end_time, qv::seconds(session_start_s + 300));
  std::string redirect;
  EXPECT_FALSE(focus().shouldBlockURL("https://old.example/x", redirect));
}

TEST_F(FocusManagerTest, FailedStartKeepsTheLocalSession) {
  freeze_at(session_start_s);
  set_session(0, true, {"old.example"});
  fake.queue(operation::get_blocked_list, reply::text(500, "down"));
  focus().startSession(300, json::object(), nullptr);
  focus().waitForTasks();
  const snapshot s = state();
  EXPECT_EQ(s.state_type, 2);
  EXPECT_EQ(s.end_time, qv::seconds(session_start_s + 300));
  EXPECT_THAT(s.block_list, ElementsAre("old.example"));
  EXPECT_TRUE(qv_test::log_contains("[FocusManager::startSessionFor] Caught QVCore::Network::Exception: "));
}

TEST_F(FocusManagerTest, StopEndsTheSessionAtOnceAndTellsTheService) {
  freeze_at(session_start_s);
  set_session(2, true, {"example.com"}, {"example.com/x"});
  {
    std::lock_guard lock(focus().mutex);
    focus().strict_focus = true;
    focus().is_timer = true;
    focus().start_time = qv::seconds(session_start_s);
    focus().end_time = qv::seconds(session_start_s + 60);
  }
  fake.queue(operation::get_blocked_list, held(block_reply(false, true, R"(["x"])", "[]")));
  focus().stopSession();
  snapshot s = state();  // before the service has answered
  EXPECT_EQ(s.state_type, 0);
  EXPECT_FALSE(s.block_apps);
  EXPECT_FALSE(s.strict_focus);
  EXPECT_TRUE(s.is_timer);  // kept
  EXPECT_FALSE(s.start_time);
  EXPECT_FALSE(s.end_time);
  EXPECT_THAT(s.block_list, IsEmpty());
  EXPECT_THAT(s.extended_domain_list, IsEmpty());
  EXPECT_EQ(focus().getSecondsRemaining(), 0);
  EXPECT_EQ(focus().getSecondsElapsed(), 0);
  release();
  focus().waitForTasks();
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "end_focus"), "true");
  EXPECT_THAT(state().block_list, IsEmpty());  // the reply changes nothing
  EXPECT_TRUE(qv_test::log_contains("[FocusManager::stopSession()] stopFocusSession() returned false"));
}

TEST_F(FocusManagerTest, LateStartReplyForAStoppedSessionIsDropped) {
  freeze_at(session_start_s);
  // Held back for every request, so the reply comes after the stop.
  fake.set_standing(operation::get_blocked_list,
                    held(block_reply(true, true, R"(["slack"])", "[]",
                                     R"({"state_type":2,"start_time_epoch":1700000000,"expiration":1700000600})")));
  int calls = 0;
  focus().startSession(600, json::object(), [&](UserGlobalState) { ++calls; });
  focus().stopSession();
  release();
  focus().waitForTasks();
  const snapshot s = state();
  EXPECT_EQ(s.state_type, 0);
  EXPECT_FALSE(s.block_apps);
  EXPECT_THAT(s.block_list, IsEmpty());
  EXPECT_FALSE(s.start_time);
  EXPECT_FALSE(s.end_time);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(focus().shouldBlockApp("slack"));
}

TEST_F(FocusManagerTest, LateRefreshForAStoppedSessionIsDropped) {
  fake.set_standing(operation::get_blocked_list, held(block_reply(false, true, R"(["slack"])", "[]")));
  UserGlobalState ugs;
  ugs.state_type = 1;
  ugs.start_time_epoch = 100;
  ugs.expiration = 700;
  ugs.block_apps_sites = true;
  focus().respondToUGS(ugs);
  focus().stopSession();
  release();
  focus().waitForTasks();
  EXPECT_THAT(state().block_list, IsEmpty());
  EXPECT_FALSE(state().block_apps);
}

TEST_F(FocusManagerTest, SecondsRemainingAndElapsedRoundTowardZero) {
  freeze_at(session_start_s);
  fake.set_standing(operation::get_blocked_list, block_reply(true, false, "[]", "[]"));
  focus().startSession(60, json::object(), nullptr);
  focus().waitForTasks();
  struct row {
    std::chrono::milliseconds later;
    std::int64_t remaining, elapsed;
  };
  const std::vector<row> rows = {{std::chrono::milliseconds(59'999), 0, 59},
                                 {std::chrono::milliseconds(60'500), 0, 60},
                                 {std::chrono::milliseconds(61'500), -1, 61},
                                 {std::chrono::milliseconds(120'000), -60, 120}};
  for (const row& r : rows) {
    freeze_at(session_start_s);
    platform::driver::advance_clock(r.later);
    EXPECT_EQ(focus().getSecondsRemaining(), r.remaining) << r.later.count();
    EXPECT_EQ(focus().getSecondsElapsed(), r.elapsed) << r.later.count();
  }
}

TEST_F(FocusManagerTest, SessionFactsAreOneSnapshot) {
  EXPECT_EQ(focus().getSessionFacts().state_type, 0);
  UserGlobalState ugs;
  ugs.state_type = 2;
  ugs.is_timer = true;
  ugs.strict_focus = true;
  ugs.start_time_epoch = 100;
  ugs.expiration = 700;
  focus().respondToUGS(ugs);
  const FocusManager::session_facts facts = focus().getSessionFacts();
  EXPECT_EQ(facts.state_type, 2);
  EXPECT_TRUE(facts.is_timer);
  EXPECT_TRUE(facts.strict_focus);
  EXPECT_EQ(facts.start_time, qv::seconds(100));
  EXPECT_EQ(facts.end_time, qv::seconds(700));
}

// --- Reported states ----------------------------------------------------------

TEST_F(FocusManagerTest, ReportedStatesApplyAndFetchOrClearTheLists) {
  fake.set_standing(operation::get_blocked_list, block_reply(false, true, R"(["slack"])", R"(["a.example/x"])"));
  UserGlobalState ugs;
  ugs.state_type = 1;
  ugs.start_time_epoch = 1'700'000'000;
  ugs.expiration = 1'700'000'900;
  ugs.is_timer = true;
  ugs.strict_focus = true;
  ugs.block_apps_sites = true;
  focus().respondToUGS(ugs);
  focus().waitForTasks();
  snapshot s = state();
  EXPECT_EQ(s.state_type, 1);
  EXPECT_TRUE(focus().isStateTypeOne());
  EXPECT_EQ(s.start_time, qv::seconds(1'700'000'000));
  EXPECT_EQ(s.end_time, qv::seconds(1'700'000'900));
  EXPECT_TRUE(s.is_timer);
  EXPECT_TRUE(s.strict_focus);
  // The refresh takes the lists whatever blocking_enabled says.
  EXPECT_EQ(field_of_last(operation::get_blocked_list, "list_only"), "true");
  EXPECT_TRUE(s.block_apps);
  EXPECT_THAT(focus().getBlockList(), ElementsAre("slack"));
  EXPECT_THAT(s.extended_domain_list, ElementsAre("a.example/x"));

  // A state without blocking clears the lists without asking.
  const auto asked = fake.request_count(operation::get_blocked_list);
  ugs.state_type = 2;
  ugs.block_apps_sites = false;
  ugs.expiration.reset();  // the service sends both; a missing one is no crash
  focus().respondToUGS(ugs);
  focus().waitForTasks();
  s = state();
  EXPECT_EQ(fake.request_count(operation::get_blocked_list), asked);
  EXPECT_EQ(s.state_type, 2);
  EXPECT_FALSE(s.end_time);
  EXPECT_FALSE(s.block_apps);
  EXPECT_THAT(s.block_list, IsEmpty());

  // State 0 ends the session; block_apps keeps its value.
  set_session(2, true, {"slack"}, {"x"});
  ugs = UserGlobalState{};
  focus().respondToUGS(ugs);
  s = state();
  EXPECT_EQ(s.state_type, 0);
  EXPECT_TRUE(s.block_apps);
  EXPECT_FALSE(s.start_time);
  EXPECT_FALSE(s.is_timer);
  EXPECT_THAT(s.block_list, IsEmpty());
  EXPECT_THAT(s.extended_domain_list, IsEmpty());
  EXPECT_TRUE(qv_test::log_contains("[FocusManager::respondToUGS] state = 0"));
  EXPECT_TRUE(
      qv_test::log_contains("[FocusManager::respondToUGS] startTimestamp: 1700000000 endTimestamp: 1700000900"));
}

TEST_F(FocusManagerTest, FailedRefreshKeepsTheLists) {
  set_session(1, true, {"slack"});
  fake.queue(operation::get_blocked_list, reply::malformed_json());
  focus().refreshBlockList();
  focus().waitForTasks();
  EXPECT_THAT(focus().getBlockList(), ElementsAre("slack"));
  EXPECT_TRUE(qv_test::log_contains("[FocusManager::refreshBlockList] Caught QVCore::Network::Exception: "));
}

TEST_F(FocusManagerTest, TasksOfOneKindStartedFromSeveralThreadsRunOneAfterAnother) {
  fake.set_standing(operation::get_blocked_list, block_reply(false, false, R"(["a"])", "[]"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 4; ++i) focus().refreshBlockList();
    });
  for (auto& thread : threads) thread.join();
  focus().waitForTasks();
  EXPECT_EQ(fake.request_count(operation::get_blocked_list), 16u);
  EXPECT_THAT(focus().getBlockList(), ElementsAre("a"));
}

}  // namespace

namespace {

TEST_F(FocusManagerTest, CallersNeverWaitForTheServiceAndEachKindsTasksRunInTheirOrder) {
  freeze_at(session_start_s);
  // Every reply held until the test lets them go.
  std::atomic<bool> release{false};
  fake.set_standing(operation::get_blocked_list,
                    block_reply(true, false, R"(["late.example"])", "[]").when([&] { return release.load(); }));
  std::atomic<bool> done{false};
  std::thread user([&] {
    focus().startSession(600, json::object(), {});
    focus().stopSession();
    focus().startSession(1200, json::object(), {});
    focus().stopSession();  // a second stop while the first is at the service
    focus().refreshBlockList();
    done = true;
  });
  const bool returned = qv_test::eventually([&] { return done.load(); });
  // One task of each kind reached the service; the later ones of a kind
  // wait for it, not the caller.
  qv_test::eventually([&] { return fake.request_count(operation::get_blocked_list) >= 3; });
  const auto sent = fake.requests(operation::get_blocked_list);
  release = true;
  user.join();
  EXPECT_TRUE(returned) << "a caller waited for a reply the service held";
  EXPECT_EQ(sent.size(), 3u);
  focus().waitForTasks();

  std::vector<std::string> starts;
  std::size_t stops = 0;
  std::size_t refreshes = 0;
  for (const auto& request : fake.requests(operation::get_blocked_list)) {
    if (const auto* duration = request.field("duration")) starts.push_back(duration->value);
    if (request.field("end_focus")) ++stops;
    if (request.field("list_only")) ++refreshes;
  }
  EXPECT_THAT(starts, ElementsAre("10", "20"));
  EXPECT_EQ(stops, 2u);
  EXPECT_EQ(refreshes, 1u);
  // The start replies belong to sessions the stops ended: dropped.
  EXPECT_EQ(state().state_type, 0);
  EXPECT_FALSE(state().start_time);
}

}  // namespace

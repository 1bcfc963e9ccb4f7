// The daemon's workers: their waits, wake-ups and stops, the failure count
// of each thread (the 11th failure in a row ends it), start's order, and
// what the pulling thread does on its first passes.
#include "tracking/daemon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "core/sign_in_seam.h"
#include "core/text_catalogue.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "tracking/detail/websocket_port_lock.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "tracking/windows/windows_grabber.h"

namespace {

using namespace std::chrono_literals;
using qv_fake::operation;

constexpr qv::duration an_hour = qv::seconds(3600);

using qv_test::eventually;

std::size_t log_count(const std::string& text) {
  const auto lines = qv_test::log_lines();
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Index of the first debug-log line holding `text`, or -1.
long log_index(const std::string& text) {
  const auto lines = qv_test::log_lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
  return -1;
}

// The Windows grabber, failing whole scan passes by plan: a pass is told from
// the next by the time the scanning thread stamps before each one.
class planned_grabber final : public qv::windows_grabber {
 public:
  struct record {
    std::atomic<int> passes{0};
    std::vector<bool> failing;  // per pass, from the first; later passes succeed
  };
  explicit planned_grabber(std::shared_ptr<record> r) : record_(std::move(r)) {}

  std::string get_process_id() override {
    check();
    return windows_grabber::get_process_id();
  }
  std::string get_window_title() override {
    check();
    return windows_grabber::get_window_title();
  }
  std::string get_user_name() override {
    check();
    return windows_grabber::get_user_name();
  }

 private:
  void check() {
    const qv::time_point stamp = config::instance().last_scan_at.get();
    if (stamp == 0) return;  // the scanner's own set-up, before the first pass
    if (stamp != seen_) {
      seen_ = stamp;
      pass_ = record_->passes++;
    }
    if (pass_ < record_->failing.size() && record_->failing[pass_]) throw std::runtime_error("no desktop");
  }

  std::shared_ptr<record> record_;
  qv::time_point seen_ = 0;
  std::size_t pass_ = 0;
};

// A sign-in that throws something other than a service failure.
class throwing_sign_in final : public qv::sign_in_service {
 public:
  qv::sign_in_outcome activate_enterprise(const std::string&) const override { throw std::runtime_error("sign-in"); }
  qv::sign_in_outcome activate_silent() const override { throw std::runtime_error("sign-in"); }
};

class Daemon : public qv_test::service_test {
 protected:
  Daemon() {
    config& c = config::instance();
    c.debug_log_level.set(0xFFFF);
    c.data_key.set("data-7c2e");
    c.activated_this_run.set(true);
    c.status_message.set("");
    c.status_error.set(0);
    c.backup_log.set(false);
    c.browser_support_pulled_at.set(0);
    c.last_pull_at.set(0);
    c.last_scan_at.set(0);
    for (auto* interval :
         {&c.scan_interval, &c.push_initial_interval, &c.push_interval, &c.pull_initial_interval, &c.pull_interval})
      interval->set(an_hour);
    FocusManager::instance().resetForTests();
  }
  ~Daemon() override {
    daemon.reset();
    FocusManager::instance().resetForTests();
    qv::ui::set_instance_for_tests(nullptr);
  }

  // A reload of the assistant waits among the queued events (taken).
  bool reload_queued() {
    for (ui_event e = ui.pop_event(); e.type != UI_EVENT_NONE; e = ui.pop_event())
      if (e.type == UI_EVENT_RELOAD_ASSISTANT) return true;
    return false;
  }

  void make(std::vector<bool> failing_scans = {}) {
    scans->failing = std::move(failing_scans);
    daemon = std::make_unique<qv::daemon>(std::make_unique<planned_grabber>(scans));
  }

  qv_test::websocket_port_lock ports;
  qv_test::recording_ui& ui = qv_test::recording_ui::install();
  std::shared_ptr<planned_grabber::record> scans = std::make_shared<planned_grabber::record>();
  std::unique_ptr<qv::daemon> daemon;
};

// ---- Waits

TEST_F(Daemon, WaitReturnsAtOnceForAWakeOrStopSetBeforeAndClearsTheWake) {
  make();
  qv::daemon::worker& w = daemon->pull_worker;
  daemon->wake(w);
  EXPECT_TRUE(daemon->wait_for(w, an_hour));  // honoured though no wait was in progress
  EXPECT_FALSE(w.wake);
  EXPECT_TRUE(daemon->wait_for(w, qv::seconds(0)));  // no time: returns at once
  EXPECT_TRUE(daemon->wait_for(w, -an_hour));

  {
    std::lock_guard lock(w.mutex);
    w.stop = true;
  }
  EXPECT_FALSE(daemon->wait_for(w, an_hour));
}

TEST_F(Daemon, AWaitOfAnyLengthEndsAtAWakeFromAnotherThread) {
  make();
  for (qv::duration interval : {an_hour, std::numeric_limits<qv::duration>::max()}) {
    SCOPED_TRACE(interval);
    std::atomic<bool> woken{false};
    std::thread waker([&] {
      std::this_thread::sleep_for(50ms);
      woken = true;
      daemon->wake(daemon->push_worker);
    });
    EXPECT_TRUE(daemon->wait_for(daemon->push_worker, interval));
    EXPECT_TRUE(woken);  // a deadline that overflowed would have passed at once
    waker.join();
  }
}

// ---- Failure counting

TEST_F(Daemon, ScanningToleratesTenFailuresInARowAndStopsEveryLoopAtTheEleventh) {
  config::instance().scan_interval.set(qv::duration{10'000} /* 1 ms */);
  std::vector<bool> plan;
  for (int run : {10, 10, 11}) {
    plan.insert(plan.end(), static_cast<std::size_t>(run), true);
    if (run == 10) plan.push_back(false);  // one good pass resets the count
  }
  make(plan);
  daemon->start();

  ASSERT_TRUE(eventually([&] { return !daemon->is_running(); }));
  EXPECT_EQ(scans->passes.load(), 33);
  EXPECT_EQ(log_count("[daemon:continuous_scanning] Caught std::exception: no desktop"), 31u);
  EXPECT_EQ(log_count("daemon:continuous_scanning] Error count too high, stopping thread."), 1u);
  EXPECT_TRUE(eventually([] { return qv_test::log_contains("[daemon::continuous_scanning] Thread stopping "); }));
  EXPECT_EQ(config::instance().status_message.get(), get_text_for_key("status_message_fatal_error"));
  EXPECT_EQ(config::instance().status_error.get(), 1);

  // The other two are not told: they end at their next wake-up.
  daemon->wake(daemon->push_worker);
  daemon->wake(daemon->pull_worker);
  EXPECT_TRUE(eventually([] { return qv_test::log_contains("[daemon:continuous_pushing] Thread stopping "); }));
  EXPECT_TRUE(eventually([] { return qv_test::log_contains("[daemon::continuous_pulling] Thread stopping "); }));
  EXPECT_EQ(fake.request_count(operation::upload_tz_event) + fake.request_count(operation::get_messages), 0u);
}

TEST_F(Daemon, PushingOrPullingNeverEndsOnFailuresAndAPushingFailureShowsAsAFailedUploadDoes) {
  struct row {
    const char* name;
    qv::setting<qv::duration>* initial_interval;
    qv::setting<qv::duration>* interval;
    const char* prefix;
    bool shown;  // in the status
  };
  config& c = config::instance();
  const std::vector<row> rows = {
      {"pushing", &c.push_initial_interval, &c.push_interval, "daemon:continuous_pushing]", true},
      {"pulling", &c.pull_initial_interval, &c.pull_interval, "daemon:continuous_pulling]", false},
  };
  for (const row& r : rows) {
    for (const bool long_without_send : {false, true}) {
      if (long_without_send && !r.shown) continue;
      SCOPED_TRACE(std::string(r.name) + (long_without_send ? ", a day without a send" : ""));
      make();
      // Both ask whether the client is signed in on every pass; the other
      // thread is still in its first wait.
      c.activated_this_run.set(false);
      c.activation_pending.set(true);
      c.set_sign_in_service(std::make_shared<throwing_sign_in>());
      c.status_message.set("");
      c.status_error.set(0);
      c.last_successful_send.set(qv::now() - (long_without_send ? qv::hours(25) : qv::hours(23)));
      r.initial_interval->set(0);
      // Retries wait at most the pass interval.
      r.interval->set(qv::duration{20'000});  // 2 ms
      debug_log::truncate();
      daemon->start();
      const std::string caught = std::string("[") + r.prefix + " Caught std::exception: sign-in";
      // Past the old limit of eleven failures in a row.
      ASSERT_TRUE(eventually([&] { return log_count(caught) >= 15; }));
      EXPECT_EQ(log_count("Error count too high, stopping thread."), 0u);
      EXPECT_TRUE(daemon->is_running());
      if (r.shown) {
        EXPECT_EQ(c.status_message.get(), "sign-in");
        EXPECT_EQ(c.status_error.get(), long_without_send ? 1 : 0);
      } else {
        EXPECT_EQ(c.status_message.get(), "");
      }
      daemon->stop();
      EXPECT_TRUE(qv_test::log_contains(std::string(r.name) == std::string("pushing")
                                            ? "[daemon:continuous_pushing] Thread stopping "
                                            : "[daemon::continuous_pulling] Thread stopping "));
      daemon.reset();
      r.initial_interval->set(an_hour);
      r.interval->set(an_hour);
    }
  }
}

// ---- Intervals

TEST_F(Daemon, AZeroOrNegativePassIntervalIsItsDefaultNotABusyLoop) {
  struct row {
    const char* name;
    qv::setting<qv::duration>* interval;
    std::function<std::size_t()> passes;
  };
  config& c = config::instance();
  const std::vector<row> rows = {
      {"scan", &c.scan_interval, [this] { return static_cast<std::size_t>(scans->passes.load()); }},
      {"push", &c.push_interval, [] { return log_count("[pusher]shove") + log_count("identity has changed"); }},
      {"pull", &c.pull_interval, [this] { return fake.request_count(operation::get_messages); }},
  };
  for (const row& r : rows) {
    for (qv::duration bad : {qv::duration{0}, -qv::seconds(5)}) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(bad));
      c.push_initial_interval.set(0);
      c.pull_initial_interval.set(0);
      r.interval->set(bad);
      scans->passes = 0;
      fake.clear_records();
      debug_log::truncate();
      make();
      daemon->start();
      ASSERT_TRUE(eventually([&] { return r.passes() >= 1; }));
      std::this_thread::sleep_for(300ms);
      EXPECT_LE(r.passes(), 2u);
      daemon.reset();
      r.interval->set(an_hour);
    }
  }
}

// ---- Wake-ups, stops and the pulling thread's passes

TEST_F(Daemon, FirstSignedInPullFetchesConfigAndBrowserSupportAndAWakeRunsTheNextPassAtOnce) {
  config::instance().pull_initial_interval.set(0);
  make();
  daemon->start();
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::get_messages) == 1; }));
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
  EXPECT_EQ(fake.request_count(operation::get_browser_support_list), 1u);
  EXPECT_TRUE(qv_test::log_contains("[daemon] getting initial config "));
  EXPECT_TRUE(
      qv_test::log_contains("[daemon] It has been more than 6 hours since the last browser_support pull. Re-pulling"));
  EXPECT_NE(config::instance().browser_support_pulled_at.get(), 0);

  daemon->wake_pulling();  // during the hour's wait
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::get_messages) == 2; }));
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
  EXPECT_EQ(fake.request_count(operation::get_browser_support_list), 1u);
  EXPECT_EQ(log_count("[daemon] getting initial config "), 1u);
}

TEST_F(Daemon, AFailedSignInIsRetriedOncePerPullPassAndByNoOtherQuestion) {
  config& c = config::instance();
  c.activated_this_run.set(false);
  c.activation_pending.set(true);
  c.pull_initial_interval.set(0);
  fake.set_standing(operation::perform_activate, qv_fake::reply::reset());
  make();
  daemon->start();
  ASSERT_TRUE(eventually([&] { return c.last_pull_at.get() != 0; }));
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);
  // Every other question (the pusher's, the interface's) answers at once.
  EXPECT_FALSE(c.is_activated());
  EXPECT_FALSE(c.is_activated());
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);

  fake.clear_standing(operation::perform_activate);
  daemon->wake_pulling();
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::get_messages) == 1; }));
  EXPECT_EQ(fake.request_count(operation::perform_activate), 2u);
  EXPECT_TRUE(c.activated_this_run.get());
}

TEST_F(Daemon, SignedOutPullPassesOnlyStampTheirTime) {
  config& c = config::instance();
  c.account_key.set("");
  c.data_key.set("");
  c.activated_this_run.set(false);
  c.pull_initial_interval.set(0);
  make();
  daemon->start();
  ASSERT_TRUE(eventually([&] { return c.last_pull_at.get() != 0; }));
  const qv::time_point first = c.last_pull_at.get();
  daemon->wake_pulling();
  ASSERT_TRUE(eventually([&] { return c.last_pull_at.get() != first; }));
  for (operation op : {operation::get_messages, operation::get_config, operation::get_browser_support_list,
                       operation::set_allow_fs_escape})
    EXPECT_EQ(fake.request_count(op), 0u) << qv_fake::name_of(op);
}

TEST_F(Daemon, StoppingDuringTheInitialPushWaitEndsThePusherWithoutARound) {
  make();
  daemon->start();
  ASSERT_TRUE(eventually([] { return qv_test::log_contains("[daemon::continuous_pushing] Pusher thread id is: "); }));
  daemon->stop();
  EXPECT_TRUE(qv_test::log_contains("[daemon:continuous_pushing] Thread stopping "));
  EXPECT_FALSE(qv_test::log_contains("shove"));
  EXPECT_EQ(fake.request_count(operation::upload_tz_event) + fake.request_count(operation::upload_activity_log), 0u);
}

TEST_F(Daemon, TheDestructorStopsAndJoinsWorkersStillRunning) {
  make();
  daemon->start();
  ASSERT_TRUE(eventually([] { return qv_test::log_contains("[daemon:continuous_pulling] Puller thread id is: "); }));
  daemon.reset();  // no stop() first
  for (const char* line :
       {"[daemon::continuous_scanning] Thread stopping ", "[daemon:continuous_pushing] Thread stopping ",
        "[daemon::continuous_pulling] Thread stopping ", "[daemon::dtor] Destroying daemon instance"})
    EXPECT_TRUE(qv_test::log_contains(line)) << line;
}

// ---- Start

TEST_F(Daemon, StartPreparesThePageCacheThenTheServerThenTheThreadsInOrder) {
  for (bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in);
    config::instance().data_key.set(signed_in ? "data-7c2e" : "");
    fake.clear_records();
    debug_log::truncate();
    while (ui.pop_event().type != UI_EVENT_NONE) {
    }
    make();
    EXPECT_TRUE(qv_test::log_contains("[daemon::ctor] Creating new daemon instance"));
    daemon->start();

    // Queued by the download (after the threads started), or after the reset.
    EXPECT_TRUE(eventually([&] { return reload_queued(); }));
    EXPECT_EQ(fake.request_count(operation::cache_qvx_assistant_html), signed_in ? 1u : 0u);
    const long server = std::max(log_index("[websocket_server] Connected on port: "),
                                 log_index("[websocket_server] Could not start the extension server at launch"));
    const long scanner = log_index("  Scanner Started");
    const long pusher = log_index("  Pusher Started");
    const long puller = log_index("  Puller Started");
    EXPECT_GE(server, 0);
    EXPECT_LT(server, scanner);
    EXPECT_LT(scanner, pusher);
    EXPECT_LT(pusher, puller);
    EXPECT_TRUE(eventually([] { return qv_test::log_contains("[daemon:continuous_scanning] Thread starting "); }));

    daemon->stop();
    daemon->release_websocket_server();
    EXPECT_EQ(websocket_server::port(), 0);
    daemon.reset();
  }
}

TEST_F(Daemon, StartDoesNotWaitForThePageDownloadAndTheThreadsRunMeanwhile) {
  std::atomic<bool> release{false};
  fake.queue(operation::cache_qvx_assistant_html,
             qv_fake::reply::text(200, qv_fake::default_page, "text/html").when([&] { return release.load(); }));
  make();
  std::atomic<bool> returned{false};
  std::thread main_thread([&] {
    daemon->start();
    returned = true;
  });
  const bool started = eventually([&] { return returned.load(); });
  const bool scanning =
      eventually([] { return qv_test::log_contains("[daemon:continuous_scanning] Thread starting "); });
  const bool asked = eventually([&] { return fake.request_count(operation::cache_qvx_assistant_html) == 1; });
  release = true;
  main_thread.join();
  EXPECT_TRUE(started) << "start waited for the page the service held";
  EXPECT_TRUE(scanning);
  EXPECT_TRUE(asked);
  EXPECT_LT(log_index("  Puller Started"), log_index("[API::cache_qvx_assistant_html]"));
  daemon->stop();  // ends once the download has
  EXPECT_TRUE(reload_queued());
  daemon->release_websocket_server();
}

TEST_F(Daemon, TheProcessWideDaemonIsOneObject) {
  auto first = qv::windows_daemon::instance();
  auto second = qv::windows_daemon::instance();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_GE(first.use_count(), 3);
}

TEST_F(Daemon, TestsPutADaemonOfTheirOwnInThePlaceOfTheProcessWideOne) {
  auto replacement = std::make_shared<qv::windows_daemon>();
  std::weak_ptr<qv::windows_daemon> watched = replacement;
  qv::windows_daemon::set_instance_for_tests(replacement);
  EXPECT_EQ(qv::windows_daemon::instance().get(), replacement.get());

  replacement.reset();
  qv::windows_daemon::set_instance_for_tests(nullptr);
  EXPECT_TRUE(watched.expired());  // its last reference went with the slot
  auto fresh = qv::windows_daemon::instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(qv::windows_daemon::instance().get(), fresh.get());
  qv::windows_daemon::set_instance_for_tests(nullptr);
}

}  // namespace

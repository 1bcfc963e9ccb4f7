// The interface thread never waits on the service: with the shell looping on
// the client's main thread, the running daemon and a fake service that holds
// every reply until the test lets it go, the periodic step keeps its pace on
// the stand-in's clock through the start (the page download, the weekly
// update check), the tray's focus-session commands, a state from the
// service during a block-list refresh, the tray's update check, Refresh
// Assistant, a failed ping and sign-out with 50 waiting files; each
// operation's result appears once the fake answers it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/paths.h"
#include "core/ui_event.h"
#include "core/ui_requests.h"
#include "core/utf.h"
#include "support/sandbox.h"
#include "tracking/current_foreground.h"
#include "ui/account.h"
#include "ui/bundled_assistant_files.h"
#include "ui/tray_menu.h"
#include "ui/windows/detail/menu_text.h"
#include "ui/windows/detail/running_shell.h"

namespace {

namespace driver = platform::driver;
using qv_fake::operation;
using qv_fake::reply;
using qv_test::eventually;
using testing::Contains;
using testing::ElementsAre;

// A reply the fake holds until the test lets it go. Shared: the fake may
// still look at it after the test's own members went.
using release_flag = std::shared_ptr<std::atomic<bool>>;

class InterfaceNeverWaits : public qv_test::running_shell_test {
 protected:
  InterfaceNeverWaits() {
    // Only sign-out uploads; the pulling thread's passes wait an hour.
    cfg.push_initial_interval.set(qv::seconds(3600));
    cfg.push_interval.set(qv::seconds(3600));
    // The first tick's weekly check is due.
    cfg.check_updates.set(true);
    cfg.last_update_check.set(0);
  }
  ~InterfaceNeverWaits() override {
    // A loop held by a fault gets its replies, so the fixture can end it.
    for (const release_flag& flag : flags_) *flag = true;
  }

  release_flag hold(operation op, reply answer) {
    release_flag flag = std::make_shared<std::atomic<bool>>(false);
    flags_.push_back(flag);
    fake.set_standing(op, answer.when([flag] { return flag->load(); }));
    return flag;
  }

  static std::size_t steps() {
    std::size_t count = 0;
    for (const std::string& line : qv_test::log_lines())
      count += line.find("[ui::event_handler]Starting") != std::string::npos ? 1 : 0;
    return count;
  }
  // Each second of the stand-in's clock brings the periodic step again. The
  // clock moves only when the test moves it: a second that came between the
  // loop's look at the clock and its 25-ms input wait leaves that wait to
  // run out, so the tick count creeps on while the test waits.
  void keeps_pace(const std::string& during) {
    for (int second = 0; second < 4; ++second) {
      const std::size_t before = steps();
      desk.wait(1);
      ASSERT_TRUE(eventually([&] {
        if (steps() > before) return true;
        desk.wait_ticks(5);
        return false;
      })) << "the periodic step stopped: "
          << during;
    }
  }
  // The block-list requests so far, each as its kind: "start <minutes>",
  // "stop" or "refresh".
  std::vector<std::string> block_list_requests() const {
    std::vector<std::string> kinds;
    for (const auto& r : fake.requests(operation::get_blocked_list)) {
      if (const auto* duration = r.field("duration"))
        kinds.push_back("start " + duration->value);
      else if (r.field("end_focus"))
        kinds.push_back("stop");
      else if (r.field("list_only"))
        kinds.push_back("refresh");
      else
        kinds.push_back("?");
    }
    return kinds;
  }
  std::size_t count_of(const std::vector<std::string>& all, const std::string& one) const {
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), one));
  }
  void command(WORD id) { PostMessageW(window(), WM_COMMAND, id, 0); }
  std::vector<std::string> menu_now() {
    driver::set_menu_handler([](const driver::shown_menu&) { return driver::menu_choice{}; });
    const std::size_t shown = driver::shown_menus().size();
    EXPECT_TRUE(driver::click_tray_icon(window(), 102, driver::mouse_button::right));
    EXPECT_TRUE(eventually([&] { return driver::shown_menus().size() > shown; }));
    return qv_test::menu_text(driver::shown_menus().back().items);
  }
  static std::string released(const QVCore::Network::API::client_version& v) {
    return nlohmann::json{{"current_client_version",
                           {{"major", v.major}, {"minor", v.minor}, {"revision", v.revision}, {"build", v.build}}}}
        .dump();
  }

 private:
  std::vector<release_flag> flags_;
};

TEST_F(InterfaceNeverWaits, ThePeriodicStepKeepsItsPaceWhileEveryReplyIsHeldAndEachResultFollowsItsAnswer) {
  const std::string current = released(qv::own_client_version());
  release_flag page = hold(operation::cache_qvx_assistant_html, reply::text(200, qv_fake::default_page, "text/html"));
  release_flag version = hold(operation::get_released_client_version, reply::json(200, current));
  for (int n = 0; n < 50; ++n)
    qv_test::write_file(activities_directory() + "/waiting-" + std::to_string(n) + ".qvc",
                        "app,1.0,,title,,a,b,,,,,\r\n");

  // ---- Start: the page download and the first tick's weekly check are held.
  start_shell();
  start_daemon();
  desk.show(1001, "notepad.exe", "The first window");
  ASSERT_TRUE(eventually([] { return qv::current_foreground::title() == "The first window"; }))
      << "the workers run while the page download is held";
  keeps_pace("start");
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::cache_qvx_assistant_html) == 1; }));
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::get_released_client_version) == 1; }));
  *page = true;
  *version = true;
  EXPECT_TRUE(until([] {
    return qv_test::log_contains("[WebviewCacheManager::refreshLocalAssistantCache] successfully cached qvx webview");
  }));
  EXPECT_TRUE(until([] { return qv_test::log_contains("[ui:check_for_updates] latest version = "); }));
  // The puller's first state, "no session", is taken before the tray starts
  // one: taken after, it would end that session here.
  ASSERT_TRUE(until([] { return qv_test::log_contains("[FocusManager::respondToUGS] state = 0"); }));

  // ---- Focus sessions from the tray: start, stop, start, and two stops.
  release_flag focus = hold(operation::get_blocked_list,
                            reply::json(200, R"({"blocking_enabled":true,"block_apps":false,"block_list":[],)"
                                             R"("extended_domain_list":[],"user_global_state":null})"));
  pick_from_tray_menu({"Start Focus Session", "For 15 minutes"});
  keeps_pace("a start at the service");
  pick_from_tray_menu({"Stop Focus Session"});
  keeps_pace("a stop at the service");
  pick_from_tray_menu({"Start Focus Session", "For 30 minutes"});
  keeps_pace("the second start behind the first");
  pick_from_tray_menu({"Stop Focus Session"});
  command(qv::tray_command::stop_focus_session);  // a second stop while the first is at the service
  keeps_pace("the stops behind the first");
  EXPECT_EQ(FocusManager::instance().getSessionFacts().state_type, 0) << "stopped locally at once";
  {
    // One task of each kind is at the service; the rest wait in their slots.
    ASSERT_TRUE(eventually([&] {
      const std::vector<std::string> sent = block_list_requests();
      return count_of(sent, "start 15") == 1 && count_of(sent, "stop") == 1;
    }));
    EXPECT_EQ(block_list_requests().size(), 2u);
  }
  *focus = true;
  ASSERT_TRUE(until([&] { return block_list_requests().size() == 5; }));
  {
    std::vector<std::string> starts;
    for (const std::string& kind : block_list_requests())
      if (kind.starts_with("start")) starts.push_back(kind);
    EXPECT_THAT(starts, ElementsAre("start 15", "start 30"));
    EXPECT_EQ(count_of(block_list_requests(), "stop"), 3u);
  }

  // ---- The service's state arrives while the puller's refresh is held.
  focus = hold(operation::get_blocked_list,
               reply::json(200, R"({"blocking_enabled":false,"block_apps":true,"block_list":["slack"],)"
                                R"("extended_domain_list":[],"user_global_state":null})"));
  FocusManager::instance().refreshBlockList();  // the pulling thread's, for a message code
  ASSERT_TRUE(eventually([&] { return count_of(block_list_requests(), "refresh") == 1; }));
  ui_event state;
  state.type = UI_EVENT_UGS;
  QVCore::Network::API::UserGlobalState ugs;
  ugs.state_type = 1;
  ugs.start_time_epoch = static_cast<int>(qv::now() / qv::ticks_per_second);
  ugs.expiration = *ugs.start_time_epoch + 3600;
  ugs.block_apps_sites = true;
  ugs.raw_json = R"({"state_type":1})";
  state.ugs = ugs;
  qv::current_ui_requests()->queue_event(state);
  ASSERT_TRUE(until([] { return FocusManager::instance().isStateTypeOne(); }));
  keeps_pace("a state from the service during a refresh");
  EXPECT_EQ(count_of(block_list_requests(), "refresh"), 1u) << "the state's refresh waits behind the puller's";
  *focus = true;
  ASSERT_TRUE(until([&] { return count_of(block_list_requests(), "refresh") == 2; }));
  EXPECT_TRUE(until([] { return FocusManager::instance().shouldBlockApp("slack"); }));

  // ---- The tray's update check.
  version = hold(operation::get_released_client_version, reply::json(200, current));
  pick_from_tray_menu({"Help", "Check for Updates..."});
  ASSERT_TRUE(until([&] { return fake.request_count(operation::get_released_client_version) == 2; }));
  keeps_pace("the update check");
  EXPECT_TRUE(driver::message_boxes().empty());
  *version = true;
  ASSERT_TRUE(until([] { return !driver::message_boxes().empty(); }));
  EXPECT_EQ(driver::message_boxes().back().text, L"You are already running the most recent version of Quorvel.");

  // ---- Refresh Assistant.
  page = hold(operation::cache_qvx_assistant_html, reply::text(200, "<html>the account's page</html>", "text/html"));
  pick_from_tray_menu({"Help", "Refresh Assistant"});
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::cache_qvx_assistant_html) == 2; }));
  keeps_pace("Refresh Assistant");
  *page = true;
  EXPECT_TRUE(until([] { return qv_test::log_contains("[windows_ui::assistant] refresh assistant: 1"); }));
  EXPECT_EQ(qv_test::read_file(qvx_html_path()), "<html>the account's page</html>");

  // ---- A ping the page does not answer: the refresh fails, the error page.
  ASSERT_TRUE(until([&] { return driver::web_view().has_value(); }));
  driver::answer_web_view_script(L"QVX.client.ping()", L"null");
  ASSERT_TRUE(driver::page_posts_web_message(LR"({"event":"assistant_ready"})"));
  page = hold(operation::cache_qvx_assistant_html, reply::text(503, "busy"));
  ASSERT_TRUE(until([] {
    return qv_test::log_contains(
        "[windows_ui:ASSISTANT]send_javascript_to_assistant_webview: "
        "QVX.client.clientVersion(");
  })) << "the page's ready reached the client";
  PostMessageW(window(), WM_SYSCOMMAND, SC_RESTORE, 0);  // restoring the window pings the page
  ASSERT_TRUE(until([] { return qv_test::log_contains("ping failed; refreshing the cached assistant"); }));
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::cache_qvx_assistant_html) == 3; }));
  keeps_pace("the refresh after a failed ping");
  *page = true;
  EXPECT_TRUE(until([&] {
    for (const auto& d : driver::web_view_documents())
      if (d.top && d.current && d.html.find(L"Unable to download Assistant content") != std::wstring::npos) return true;
    return false;
  })) << "the load-error page";

  // ---- Sign-out with 50 waiting files.
  release_flag uploads = hold(operation::upload_activity_log, reply::json(200, R"({"c":[0,""]})"));
  pick_from_tray_menu({"Log Out"});
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::upload_activity_log) == 1; }));
  keeps_pace("sign-out's upload pass");
  EXPECT_THAT(menu_now(), Contains("Logging Out... (greyed)"));
  EXPECT_FALSE(cfg.data_key.get().empty()) << "the pass runs under the old keys";
  *uploads = true;
  ASSERT_TRUE(until([&] { return cfg.data_key.get().empty(); }));
  // The 50 and the scanner's lines so far, all under the old keys.
  EXPECT_GE(fake.request_count(operation::upload_activity_log), 50u);
  for (int n = 0; n < 50; ++n)
    EXPECT_FALSE(qv::filesystem::exists(activities_directory() + "/waiting-" + std::to_string(n) + ".qvc")) << n;
  const auto bundled = qv::resources::bundled_assistant_page();
  EXPECT_EQ(qv_test::read_file(qvx_html_path()), std::string(bundled.begin(), bundled.end()));
  EXPECT_THAT(menu_now(), Contains("Log In"));
  // Sign-out put the log's levels back to their default: the steps are
  // counted by their log line again.
  cfg.debug_log_level.set(LOG_ERRORS | LOG_NETWORK | LOG_USER_INTERFACE);
  keeps_pace("after sign-out");
}

}  // namespace

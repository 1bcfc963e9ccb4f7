// The account actions of the interface against the fake service: sign-in
// with a link's token, sign-out and the update check, on a frozen clock.
#include "ui/account.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "core/version.h"
#include "network/api_fixture.h"
#include "network/request.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/bundled_assistant_files.h"
#include "ui/webview_cache_manager.h"

namespace {

using namespace qv_test::api_names;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Monday 2026-03-02 12:00:00 UTC.
constexpr std::int64_t noon_s = 1'772'452'800;
constexpr qv::time_point noon = noon_s * qv::ticks_per_second;
constexpr const char* token = "link-token-4d1f90";

std::string sign_in_reply(const std::string& path) {
  return json{{"account_key", qv_fake::default_account_key},
              {"data_key", qv_fake::default_data_key},
              {"after_activation_path", path}}
      .dump();
}

std::string released(const API::client_version& v) {
  return json{{"current_client_version",
               {{"major", v.major}, {"minor", v.minor}, {"revision", v.revision}, {"build", v.build}}}}
      .dump();
}

class Account : public qv_test::api_test {
 protected:
  Account() : shell(qv_test::recording_ui::install()) {
    extra_secrets = {token};
    shell.confirm_answer = true;
    cfg.check_updates.set(true);
    cfg.last_update_check.set(invalid_time());
    cfg.update_check_requested.set(false);
    cfg.strict_focus.set(false);
    cfg.backup_log.set(false);
    cfg.activated_this_run.set(false);
    cfg.activation_pending.set(true);
    FocusManager::instance().resetForTests();
    platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(noon_s)));
  }
  ~Account() override {
    FocusManager::instance().resetForTests();
    qv::windows_daemon::set_instance_for_tests(nullptr);
    qv::ui::set_instance_for_tests(nullptr);
    platform::driver::unfreeze_clock();
  }

  // A sign-in link carried out, then the interface's ticks that take each
  // step of it until none is under way.
  void sign_in_by_link() {
    shell.on_activate(token);
    ASSERT_TRUE(qv_test::eventually([&] {
      shell.take_link_sign_in_step();
      return !shell.link_sign_in_under_way();
    }));
  }
  // The question the sign-in asked, and the user's answer.
  std::vector<std::vector<std::string>> questions() const {
    std::vector<std::vector<std::string>> asked;
    for (const auto& c : shell.calls_of("show_confirm_box")) asked.push_back(c.arguments);
    return asked;
  }

  void no_keys() {
    cfg.account_key.set("");
    cfg.data_key.set("");
  }
  // The keys as the saved file holds them.
  static std::pair<std::string, std::string> saved_keys() {
    config reread;
    reread.set_defaults();
    reread.save_enabled.set(false);
    reread.load_from_disk(config::file_path());
    return {reread.account_key.get(), reread.data_key.get()};
  }
  std::pair<std::string, std::string> keys() const { return {cfg.account_key.get(), cfg.data_key.get()}; }

  // The events waiting in the queue, by type (the queue is emptied).
  std::vector<int> drain_events() {
    std::vector<int> types;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event()) types.push_back(e.type);
    return types;
  }
  std::vector<std::string> alerts() {
    std::lock_guard lock(shell.alert_mutex);
    return {shell.alerts.begin(), shell.alerts.end()};
  }
  // The calls of the operations that change what the user sees, in order.
  std::vector<std::string> visible_calls() const {
    std::vector<std::string> names;
    for (const auto& c : shell.calls())
      if (c.name != "is_assistant_window_visible" && c.name != "get_tray_icon_state") names.push_back(c.name);
    return names;
  }
  static std::string page() { return qv_test::read_file(qvx_directory() + "/qvx.html"); }
  static std::string bundled_page() {
    const auto bytes = qv::resources::bundled_assistant_page();
    return {bytes.begin(), bytes.end()};
  }
  // A focus session (or timer) the service reports, running from now.
  static void session(bool strict, bool timer) {
    QVCore::Network::API::UserGlobalState ugs;
    ugs.state_type = 2;
    ugs.strict_focus = strict;
    ugs.is_timer = timer;
    ugs.start_time_epoch = static_cast<int>(noon_s);
    ugs.expiration = static_cast<int>(noon_s + 1500);
    FocusManager::instance().respondToUGS(ugs);
  }
  static int session_state() { return FocusManager::instance().getSessionFacts().state_type; }
  std::shared_ptr<qv::windows_daemon> a_daemon() {
    auto made = std::make_shared<qv::windows_daemon>();
    qv::windows_daemon::set_instance_for_tests(made);
    return made;
  }
  static void activity(const std::string& name) {
    qv_test::write_file(activities_directory() + "/" + name, "app,1.0,,title,,a,b,,,,,\r\n");
  }
  // The ticks' share of a sign-out: once its upload pass has ended, the
  // account goes.
  void finish_sign_out() {
    ASSERT_TRUE(qv_test::eventually([&] {
      shell.finish_sign_out();
      return !shell.sign_out_under_way();
    }));
  }
  void sign_out() {
    shell.on_sign_out();
    finish_sign_out();
  }
  // The ticks' share of an update check: its answer, once it has come.
  void finish_update_check() {
    ASSERT_TRUE(qv_test::eventually([&] {
      shell.check_for_updates(false);  // not due again: only shows
      return !shell.update_check_under_way();
    }));
  }

  config& cfg = config::instance();
  qv_test::recording_ui& shell;
};

// ---- Sign-in by link

TEST_F(Account, SignInStoresTheKeysPullsTheConfigurationRefreshesThePageAndOpensTheWelcomePage) {
  no_keys();
  const auto daemon = a_daemon();
  sign_in_by_link();

  EXPECT_EQ(keys(), std::make_pair(std::string(qv_fake::default_account_key), std::string(qv_fake::default_data_key)));
  EXPECT_EQ(saved_keys(), keys());
  const auto sign_ins = fake.requests(operation::activate_with_token);
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(json::parse(sign_ins[0].body).at("token").get<std::string>(), token);
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
  // Asked first, though nothing was stored; no other keys to confirm.
  EXPECT_THAT(questions(),
              ElementsAre(ElementsAre(qv::link_sign_in_question("", false), qv::switch_account_caption, "true")));
  EXPECT_EQ(fake.request_count(operation::get_user_global_state), 0u);

  // The page of the new account, fetched with its data key; its refresh
  // queued the one reload.
  const auto downloads = fake.requests(operation::cache_qvx_assistant_html);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].header("Authorization"), std::string("Bearer: ") + qv_fake::default_data_key);
  EXPECT_EQ(page(), qv_fake::default_page);
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_RELOAD_ASSISTANT));
  EXPECT_TRUE(qv_test::logged(LOG_INTERFACE_NETWORK, "[ui::on_activate] successfully cached qvx webview: true"));

  EXPECT_THAT(shell.first_arguments_of("ux_open_url"), ElementsAre("https://" + fake.host() + "/welcome"));
  EXPECT_THAT(visible_calls(),
              ElementsAre("show_confirm_box", "ux_open_url", "install_key_injection_script", "on_activated"));
  EXPECT_EQ(shell.count("show_message_box"), 0u);

  // Confirmed for the run by the pulling thread, which was woken for it.
  EXPECT_FALSE(cfg.activated_this_run.get());
  EXPECT_TRUE(cfg.activation_pending.get());
  EXPECT_EQ(fake.request_count(operation::perform_activate), 0u);
  std::lock_guard lock(daemon->pull_worker.mutex);
  EXPECT_TRUE(daemon->pull_worker.wake);
}

// Any web page can open a sign-in link: a signed-out client signs in only
// when the user agrees, told whose account the activity would go to.
TEST_F(Account, EverySignInByLinkAsksNamingTheRepliesAccountAndSignsInOnlyOnOk) {
  struct row {
    json named_by;
    std::string named;
  };
  const std::vector<row> rows = {
      {{{"email", "ada@example.com"}, {"name", "Ada"}}, "\"ada@example.com\""},
      {{{"name", "Ada Lovelace"}}, "\"Ada Lovelace\""},
      {{{"email", 7}}, ""},
      {{{"email", "ada\n\x07@example.com"}}, "\"ada\\n\\u0007@example.com\""},
      {{{"email", std::string(300, 'e')}}, "\"" + std::string(254, 'e') + "\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.named);
    no_keys();
    cfg.save();
    shell.clear_calls();
    fake.clear_records();
    json answer = json::parse(sign_in_reply("/welcome"));
    answer.update(r.named_by);
    fake.queue(operation::activate_with_token, reply::json(200, answer.dump()));
    shell.confirm_answer = false;
    sign_in_by_link();
    EXPECT_THAT(questions(), ElementsAre(ElementsAre(qv::link_sign_in_question(r.named, false),
                                                     qv::switch_account_caption, "false")));
    EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(saved_keys(), keys());
    for (operation op : {operation::get_config, operation::cache_qvx_assistant_html})
      EXPECT_EQ(fake.request_count(op), 0u) << qv_fake::name_of(op);
    EXPECT_THAT(visible_calls(), ElementsAre("show_confirm_box"));
    EXPECT_THAT(drain_events(), IsEmpty());
  }
  EXPECT_THAT(qv::link_sign_in_question("\"ada@example.com\"", false),
              HasSubstr("to the account \"ada@example.com\". The applications, windows and web addresses"));

  // OK signs in.
  shell.clear_calls();
  shell.confirm_answer = true;
  fake.queue(operation::activate_with_token, reply::json(200, json{{"account_key", qv_fake::default_account_key},
                                                                   {"data_key", qv_fake::default_data_key},
                                                                   {"email", "ada@example.com"}}
                                                                  .dump()));
  sign_in_by_link();
  EXPECT_THAT(questions(), ElementsAre(ElementsAre(qv::link_sign_in_question("\"ada@example.com\"", false),
                                                   qv::switch_account_caption, "true")));
  EXPECT_EQ(keys(), std::make_pair(std::string(qv_fake::default_account_key), std::string(qv_fake::default_data_key)));
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
}

TEST_F(Account, AFailedPageRefreshQueuesTheReloadOfTheBuiltInPage) {
  no_keys();
  fake.queue(operation::cache_qvx_assistant_html, reply::text(500, "down"));
  sign_in_by_link();
  EXPECT_EQ(page(), bundled_page());
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_RELOAD_ASSISTANT));
  EXPECT_TRUE(qv_test::logged(LOG_INTERFACE_NETWORK, "[ui::on_activate] successfully cached qvx webview: false"));
  EXPECT_EQ(shell.count("on_activated"), 1u);
}

TEST_F(Account, OnlyAPathOfTheServicesOwnSiteIsOpened) {
  const std::vector<std::string> hostile = {
      "//evil.example/x",    "https://evil.example/", "evil.example/x",      "/\\evil.example/x",
      "\\\\evil.example\\x", "javascript:alert(1)",   "/welcome\\..\\..\\x", " /welcome"};
  for (const std::string& path : hostile) {
    SCOPED_TRACE(path);
    no_keys();
    shell.clear_calls();
    fake.clear_records();
    debug_log::truncate();
    fake.queue(operation::activate_with_token, reply::json(200, sign_in_reply(path)));
    sign_in_by_link();
    EXPECT_EQ(shell.count("ux_open_url"), 0u);
    EXPECT_TRUE(qv_test::log_contains(
        "[ui::on_activate] after_activation_path is not a path of the service's site; not opened"));
    // The rest of the sign-in goes on.
    EXPECT_EQ(cfg.account_key.get(), qv_fake::default_account_key);
    EXPECT_EQ(fake.request_count(operation::get_config), 1u);
    EXPECT_EQ(fake.request_count(operation::cache_qvx_assistant_html), 1u);
  }

  // An empty path opens nothing and says nothing; "/" and a query are paths.
  for (const auto& [path, opened] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {"/", true}, {"/welcome?step=2", true}, {"/a//b", true}}) {
    SCOPED_TRACE(path);
    no_keys();
    shell.clear_calls();
    fake.clear_records();
    debug_log::truncate();
    fake.queue(operation::activate_with_token, reply::json(200, sign_in_reply(path)));
    sign_in_by_link();
    if (opened)
      EXPECT_THAT(shell.first_arguments_of("ux_open_url"), ElementsAre("https://" + fake.host() + path));
    else
      EXPECT_EQ(shell.count("ux_open_url"), 0u);
    EXPECT_FALSE(qv_test::log_contains("after_activation_path is not a path"));
    EXPECT_EQ(fake.request_count(operation::get_config), 1u);
    EXPECT_EQ(fake.request_count(operation::cache_qvx_assistant_html), 1u);
  }
}

TEST_F(Account, OtherKeysAreReplacedOnlyWithTheUsersConsentAndTheServicesConfirmation) {
  const auto stored = keys();
  ASSERT_NE(stored.first, qv_fake::default_account_key);
  cfg.activated_this_run.set(true);  // the stored keys were confirmed this run

  // Refused: nothing changes.
  shell.confirm_answer = false;
  sign_in_by_link();
  const auto asked = shell.calls_of("show_confirm_box");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_THAT(asked[0].arguments,
              ElementsAre(qv::link_sign_in_question("", true), qv::switch_account_caption, "false"));
  EXPECT_EQ(keys(), stored);
  EXPECT_EQ(saved_keys().first, "");  // never saved
  EXPECT_TRUE(cfg.activated_this_run.get());
  for (operation op : {operation::get_user_global_state, operation::get_config, operation::cache_qvx_assistant_html})
    EXPECT_EQ(fake.request_count(op), 0u) << qv_fake::name_of(op);
  EXPECT_THAT(visible_calls(), ElementsAre("show_confirm_box"));
  EXPECT_THAT(drain_events(), IsEmpty());

  // Agreed, but the service does not accept the new data key: the stored
  // keys stay, and the user hears why.
  shell.clear_calls();
  shell.confirm_answer = true;
  fake.queue(operation::get_user_global_state, reply::json(401, R"({"error":"unauthorized"})"));
  sign_in_by_link();
  EXPECT_EQ(keys(), stored);
  const auto boxes = shell.calls_of("show_message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0].arguments[0], HasSubstr("(status code: 401: "));
  EXPECT_EQ(boxes[0].arguments[1], "Authentication Problem");
  EXPECT_EQ(fake.request_count(operation::get_config), 0u);

  // Agreed and accepted: the new keys replace the old ones.
  shell.clear_calls();
  fake.clear_records();
  sign_in_by_link();
  const auto confirmations = fake.requests(operation::get_user_global_state);
  ASSERT_EQ(confirmations.size(), 1u);
  EXPECT_EQ(confirmations[0].header("Authorization"), std::string("Bearer: ") + qv_fake::default_data_key);
  EXPECT_EQ(keys(), std::make_pair(std::string(qv_fake::default_account_key), std::string(qv_fake::default_data_key)));
  EXPECT_EQ(saved_keys(), keys());
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
  EXPECT_EQ(shell.calls_of("show_confirm_box")[0].arguments.back(), "true");
  // The new keys are confirmed for the run by the pulling thread's sign-in.
  EXPECT_FALSE(cfg.activated_this_run.get());
  EXPECT_TRUE(cfg.activation_pending.get());

  // The same keys again: asked as any sign-in by link, nothing to confirm.
  shell.clear_calls();
  fake.clear_records();
  sign_in_by_link();
  EXPECT_THAT(questions(),
              ElementsAre(ElementsAre(qv::link_sign_in_question("", false), qv::switch_account_caption, "true")));
  EXPECT_EQ(fake.request_count(operation::get_user_global_state), 0u);
  EXPECT_EQ(fake.request_count(operation::get_config), 1u);
}

TEST_F(Account, AFailedSignInIsToldByItsKindAndStoresNothing) {
  struct row {
    const char* name;
    reply answer;
    std::string text_start;
    const char* caption;
    std::string log_line;
  };
  const std::vector<row> rows = {
      {"401", reply::json(401, R"({"error":"expired"})"),
       "There was an unexpected http error (status code: 401: " + get_text_for_key("status_error_invalid_response") +
           ") activating the assistant with Quorvel's servers.",
       "Authentication Problem", "[ui::activate_with_token] UnexpectedHTTPCode401"},
      {"not JSON", reply::malformed_json(),
       "There was an unexpected error activating the assistant with Quorvel's servers. If this persists",
       "Authentication Problem", "[ui::activate_with_token] Caught QVCore::Network::Exception: "},
      // A data key that could not be sent as one: neither key is taken.
      {"data key not a token",
       reply::json(200, json{{"account_key", qv_fake::default_account_key}, {"data_key", "not a token"}}.dump()),
       "There was an unexpected error activating the assistant with Quorvel's servers. If this persists",
       "Authentication Problem",
       "[ui::on_activate] The service's data key has not the form of one; the stored keys stay."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    no_keys();
    shell.clear_calls();
    fake.clear_records();
    debug_log::truncate();
    fake.queue(operation::activate_with_token, r.answer);
    sign_in_by_link();
    const auto boxes = shell.calls_of("show_message_box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].arguments[0].rfind(r.text_start, 0), 0u) << boxes[0].arguments[0];
    EXPECT_EQ(boxes[0].arguments[1], r.caption);
    EXPECT_TRUE(qv_test::log_contains(":" + std::to_string(LOG_SERVICE_ERRORS) + ":" + r.log_line));
    EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(fake.request_count(operation::get_config), 0u);
    EXPECT_EQ(shell.count("on_activated"), 0u);
  }
}

TEST_F(Account, AServiceOutOfReachIsToldInTheTransfersOwnWords) {
  no_keys();
  fake.stop();
  sign_in_by_link();
  const auto boxes = shell.calls_of("show_message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0].arguments,
              ElementsAre(network::request::curl_code_to_status_text(CURLE_COULDNT_CONNECT), "Quorvel Message"));
  EXPECT_FALSE(qv_test::log_contains("[ui::activate_with_token]"));
  EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(shell.count("install_key_injection_script"), 0u);
}

// ---- Sign-out

TEST_F(Account, SignOutUploadsThenForgetsAllButTheHostsAndShowsTheBuiltInPage) {
  a_daemon();
  cfg.activated_this_run.set(true);
  cfg.api_url.set(fake.api_host());
  cfg.paused_until.set(noon + qv::hours(2));
  cfg.strict_focus.set(true);  // no session runs, so nothing is locked
  cfg.ui_sounds_on.set(true);
  activity("recorded.qvc");
  qv_test::write_file(qvx_directory() + "/qvx.html", "the account's page");
  debug_log::truncate();

  sign_out();

  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);  // while the keys were set
  EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(saved_keys(), keys());
  EXPECT_EQ(cfg.url.get(), fake.host());
  EXPECT_EQ(cfg.api_url.get(), fake.api_host());
  EXPECT_LT(cfg.paused_until.get(), noon);
  EXPECT_FALSE(cfg.strict_focus.get());
  EXPECT_FALSE(cfg.ui_sounds_on.get());
  config reread;
  reread.set_defaults();
  reread.save_enabled.set(false);
  reread.load_from_disk(config::file_path());
  EXPECT_EQ(reread.url.get(), fake.host());
  EXPECT_EQ(reread.api_url.get(), fake.api_host());
  EXPECT_FALSE(reread.strict_focus.get());

  EXPECT_THAT(visible_calls(),
              ElementsAre("hide_assistant_window", "install_key_injection_script", "before_assistant_cache_reset",
                          "after_assistant_cache_reset", "show_assistant_window"));
  EXPECT_EQ(page(), bundled_page());
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_RELOAD_ASSISTANT));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[User Action][ui::on_sign_out] User chose to sign out."));
}

TEST_F(Account, SignOutUploadsOffTheInterfaceThreadAndForgetsTheAccountAtTheTickAfterThePass) {
  a_daemon();
  cfg.activated_this_run.set(true);
  for (const char* name : {"one.qvc", "two.qvc"}) activity(name);
  const std::string account_key = cfg.account_key.get();
  ASSERT_FALSE(account_key.empty());
  std::atomic<bool> release{false};
  fake.set_standing(operation::upload_activity_log,
                    reply::json(200, R"({"c":[0,""]})").when([&] { return release.load(); }));

  std::atomic<bool> returned{false};
  std::thread interface_thread([&] {
    shell.on_sign_out();
    returned = true;
  });
  const bool held = !qv_test::eventually([&] { return returned.load(); });
  const bool uploading = qv_test::eventually([&] { return fake.request_count(operation::upload_activity_log) == 1; });
  if (held) release = true;  // lets a waiting interface thread go
  interface_thread.join();
  ASSERT_FALSE(held) << "sign-out waited for the service";
  ASSERT_TRUE(uploading);

  // While the pass waits: still signed in, a second sign-out starts nothing,
  // a quit waits for the sign-out, and the ticks change nothing yet.
  EXPECT_TRUE(shell.sign_out_under_way());
  shell.on_sign_out();
  EXPECT_TRUE(qv_test::log_contains("[ui::on_sign_out] A sign-out is under way already."));
  shell.on_quit();
  shell.finish_sign_out();
  EXPECT_FALSE(cfg.data_key.get().empty());
  EXPECT_THAT(visible_calls(), ElementsAre("hide_assistant_window"));

  release = true;
  finish_sign_out();
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 2u);  // both under the old keys
  for (const auto& sent : fake.requests(operation::upload_activity_log))
    EXPECT_EQ(sent.field("account_key") ? sent.field("account_key")->value : std::string(), account_key);
  EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
  EXPECT_THAT(visible_calls(),
              ElementsAre("hide_assistant_window", "install_key_injection_script", "before_assistant_cache_reset",
                          "after_assistant_cache_reset", "show_assistant_window", "quit"));
  EXPECT_EQ(shell.count("hide_assistant_window"), 1u) << "the second sign-out did nothing";
}

TEST_F(Account, APageRefreshUnderWayAtSignOutLeavesTheBuiltInPage) {
  a_daemon();
  cfg.activated_this_run.set(true);
  qv_test::write_file(qvx_directory() + "/qvx.html", "the account's page");
  std::atomic<bool> release{false};
  fake.queue(
      operation::cache_qvx_assistant_html,
      reply::text(200, "<html>the account's newer page</html>", "text/html").when([&] { return release.load(); }));
  // The page's "update_cached_file" (or the first showing's refresh), held.
  std::thread refresh([] { WebviewCacheManager::refreshLocalAssistantCache(); });
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::cache_qvx_assistant_html) == 1; }));
  sign_out();
  EXPECT_EQ(page(), bundled_page());
  release = true;
  refresh.join();
  EXPECT_EQ(page(), bundled_page()) << "the signed-out account's page came back";
}

TEST_F(Account, SignOutCompletesWithTheServiceOutOfReachAndEndsTheLocalSession) {
  a_daemon();
  cfg.activated_this_run.set(true);
  session(false, false);
  activity("kept.qvc");
  fake.stop();

  sign_out();

  EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(session_state(), 0);
  EXPECT_TRUE(qv::filesystem::exists(activities_directory() + "/kept.qvc"));  // sent at the next sign-in
  EXPECT_EQ(shell.count("show_assistant_window"), 1u);
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_RELOAD_ASSISTANT));
  // The session the sign-out ended gets no finished notice.
  EXPECT_TRUE(shell.user_ended_session.load());
}

TEST_F(Account, SignOutCompletesWhenTheUploadPassFails) {
  a_daemon();
  cfg.activated_this_run.set(true);
  // An activities folder that cannot be looked at: the pass throws.
  std::filesystem::create_directory_symlink("activities", data_directory() + "/activities");
  sign_out();
  EXPECT_TRUE(qv_test::log_contains("[ui::on_sign_out] The upload pass failed: "));
  EXPECT_EQ(keys(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(shell.count("show_assistant_window"), 1u);
  EXPECT_THAT(drain_events(), ElementsAre(UI_EVENT_RELOAD_ASSISTANT));
}

TEST_F(Account, SignOutIsRefusedOnlyWhileStrictFocusLocksAFocusSession) {
  struct row {
    const char* name;
    bool strict_setting, strict_session, timer, signed_in_this_run, refused;
  };
  const std::vector<row> rows = {
      {"strict setting", true, false, false, true, true},
      {"strict session", false, true, false, true, true},
      {"strict timer", true, true, true, true, false},
      {"not strict", false, false, false, true, false},
      // Stored keys lock even before the service confirmed them this run:
      // starting offline must not open the lock.
      {"not confirmed this run", true, true, false, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    a_daemon();
    cfg.account_key.set("acct-3f9a1c");
    cfg.data_key.set(qv_test::test_data_key);
    cfg.activated_this_run.set(r.signed_in_this_run);
    cfg.strict_focus.set(r.strict_setting);
    session(r.strict_session, r.timer);
    shell.clear_calls();
    {
      std::lock_guard lock(shell.alert_mutex);
      shell.alerts.clear();
    }
    debug_log::truncate();
    cfg.debug_log_level.set(0xFFFF);

    sign_out();

    if (r.refused) {
      EXPECT_THAT(alerts(), ElementsAre("Strict Focus is on. You can log out when this Focus Session ends."));
      EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE,
                                  "[ui::on_strict_focus_refused] Refused while Strict Focus is locked: log out"));
      EXPECT_THAT(visible_calls(), IsEmpty());
      EXPECT_EQ(cfg.account_key.get(), "acct-3f9a1c");
      EXPECT_EQ(cfg.strict_focus.get(), r.strict_setting);
      EXPECT_EQ(session_state(), 2);
    } else {
      EXPECT_THAT(alerts(), IsEmpty());
      EXPECT_EQ(cfg.account_key.get(), "");
      EXPECT_EQ(session_state(), 0);
    }
    FocusManager::instance().resetForTests();
  }
}

// ---- Update check

TEST_F(Account, TheOwnVersionIsTheBuildsVersion) { EXPECT_EQ(qv::version_text(qv::own_client_version()), qv::version); }

TEST_F(Account, AReleaseIsAnUpdateWhenItsFirstDifferentNumberIsGreater) {
  const API::client_version own = qv::own_client_version();
  ASSERT_GE(own.build, 1);
  ASSERT_LT(own.revision, 8);
  struct row {
    API::client_version release;
    bool update;
  };
  const std::vector<row> rows = {
      {{own.major, own.minor, own.revision + 8, 0}, true},           // 3.4.10.0: 10 > 2, not "10" < "2"
      {{own.major, own.minor, own.revision, own.build - 1}, false},  // 3.4.2.4: this client is newer
      {{own.major, own.minor + 1, 0, 0}, true},                      // 3.5.0.0
      {own, false},
  };
  for (const row& r : rows) {
    for (bool forced : {true, false}) {
      SCOPED_TRACE(qv::version_text(r.release) + (forced ? " forced" : " weekly"));
      shell.clear_calls();
      fake.clear_records();
      debug_log::truncate();
      cfg.last_update_check.set(invalid_time());
      fake.queue(operation::get_released_client_version, reply::json(200, released(r.release)));
      shell.check_for_updates(forced);
      finish_update_check();
      EXPECT_EQ(fake.request_count(operation::get_released_client_version), 1u);
      EXPECT_TRUE(qv_test::logged(LOG_INTERFACE_NETWORK,
                                  "[ui:check_for_updates] latest version = " + qv::version_text(r.release)));
      if (r.update || forced)
        EXPECT_THAT(shell.first_arguments_of("show_update_check_result"), ElementsAre(r.update ? "true" : "false"));
      else
        EXPECT_EQ(shell.count("show_update_check_result"), 0u);
      EXPECT_EQ(cfg.last_update_check.get(), noon);
    }
  }
}

TEST_F(Account, TheWeeklyCheckRunsOnceAWeekWhileAllowedAndAForcedOneAlways) {
  const qv::duration week = qv::seconds(604'800);
  struct row {
    const char* name;
    qv::time_point last;
    bool allowed, forced, asks;
  };
  const std::vector<row> rows = {
      {"never checked", invalid_time(), true, false, true},
      {"a week and a second ago", noon - week - qv::seconds(1), true, false, true},
      {"exactly a week ago", noon - week, true, false, false},
      {"yesterday", noon - qv::hours(24), true, false, false},
      {"not allowed", invalid_time(), false, false, false},
      {"forced, yesterday", noon - qv::hours(24), true, true, true},
      {"forced, not allowed", noon - qv::hours(24), false, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fake.clear_records();
    cfg.last_update_check.set(r.last);
    cfg.check_updates.set(r.allowed);
    cfg.update_check_requested.set(true);
    shell.check_for_updates(r.forced);
    finish_update_check();
    EXPECT_EQ(fake.request_count(operation::get_released_client_version), r.asks ? 1u : 0u);
    EXPECT_EQ(cfg.last_update_check.get(), r.asks ? noon : r.last);
    EXPECT_FALSE(cfg.update_check_requested.get());
  }
}

TEST_F(Account, AFailedCheckSetsTheStatusTellsAForcedAskerAndWaitsAWeek) {
  for (bool forced : {true, false}) {
    SCOPED_TRACE(forced ? "forced" : "weekly");
    shell.clear_calls();
    fake.clear_records();
    cfg.last_update_check.set(invalid_time());
    cfg.status_message.set("");
    cfg.status_error.set(0);
    fake.queue(operation::get_released_client_version, reply::reset());
    shell.check_for_updates(forced);
    finish_update_check();
    EXPECT_EQ(cfg.status_message.get(), get_text_for_key("status_error_invalid_response"));
    EXPECT_EQ(cfg.status_error.get(), 1);
    EXPECT_TRUE(qv_test::logged(LOG_SERVICE_ERRORS, "[ui::check_for_updates] Caught QVCore::Network::Exception"));
    EXPECT_EQ(shell.count("show_update_check_result"), 0u);
    if (forced)
      EXPECT_THAT(
          shell.calls_of("show_message_box").at(0).arguments,
          ElementsAre("Quorvel couldn't check for updates. Please check your internet connection and try again.",
                      "Quorvel Update Check"));
    else
      EXPECT_EQ(shell.count("show_message_box"), 0u);
    shell.check_for_updates(false);
    EXPECT_EQ(fake.request_count(operation::get_released_client_version), 1u);
  }
}

TEST_F(Account, TheCheckRunsOffTheInterfaceThreadAndALaterTickShowsItsAnswer) {
  std::atomic<bool> release{false};
  const API::client_version own = qv::own_client_version();
  fake.queue(operation::get_released_client_version,
             reply::json(200, released({own.major, own.minor + 1, 0, 0})).when([&] { return release.load(); }));
  std::atomic<bool> returned{false};
  std::thread interface_thread([&] {
    shell.check_for_updates(true);
    returned = true;
  });
  const bool held = !qv_test::eventually([&] { return returned.load(); });
  if (held) release = true;
  interface_thread.join();
  ASSERT_FALSE(held) << "the check waited for the service";
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::get_released_client_version) == 1; }));
  EXPECT_TRUE(shell.update_check_under_way());
  shell.check_for_updates(false);  // a tick while the service holds the answer
  EXPECT_EQ(shell.count("show_update_check_result"), 0u);
  release = true;
  finish_update_check();
  EXPECT_THAT(shell.first_arguments_of("show_update_check_result"), ElementsAre("true"));
}

TEST_F(Account, ThePagesCheckComparesTheVersionsOffersANewerOneAndAnswersThePageEitherWay) {
  const API::client_version own = qv::own_client_version();
  struct row {
    const char* name;
    reply answer;
    const char* page_answer;
    std::vector<std::string> offers;  // show_update_check_result's arguments
  };
  const std::vector<row> rows = {
      {"current", reply::json(200, released(own)), "up_to_date", {}},
      {"newer", reply::json(200, released({own.major + 1, 0, 0, 0})), "update_available", {"true"}},
      {"out of reach", reply::reset(), "failed", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    shell.clear_calls();
    fake.clear_records();
    drain_events();
    cfg.last_update_check.set(noon - qv::hours(1));  // the weekly check is not due
    fake.queue(operation::get_released_client_version, r.answer);
    shell.check_for_updates_for_page();
    finish_update_check();
    EXPECT_EQ(fake.request_count(operation::get_released_client_version), 1u);
    EXPECT_EQ(fake.request_count(operation::download_file), 0u) << "nothing is installed without the user";
    EXPECT_EQ(shell.first_arguments_of("show_update_check_result"), r.offers);
    EXPECT_EQ(shell.count("show_message_box"), 0u) << "the page shows the answer";
    std::vector<std::string> scripts;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      if (e.type == UI_EVENT_SEND_JS && e.javascript) scripts.push_back(*e.javascript);
    EXPECT_THAT(scripts,
                ElementsAre(std::string("if (QVX.client.updateCheckResult) { QVX.client.updateCheckResult(\"") +
                            r.page_answer + "\"); }"));
    EXPECT_EQ(cfg.last_update_check.get(), noon);
  }
}

TEST_F(Account, CheckForUpdatesTwiceBeforeATickRunsOneForcedCheck) {
  shell.initialized = true;
  cfg.last_update_check.set(noon - qv::hours(1));  // the weekly check is not due
  fake.set_standing(operation::get_released_client_version, reply::json(200, released(qv::own_client_version())));
  cfg.update_check_requested.set(true);
  cfg.update_check_requested.set(true);  // the second click
  shell.event_handler();
  EXPECT_FALSE(cfg.update_check_requested.get());
  shell.event_handler();  // sees the flag cleared: only the weekly rule, not due
  finish_update_check();
  EXPECT_EQ(fake.request_count(operation::get_released_client_version), 1u);
  EXPECT_THAT(shell.first_arguments_of("show_update_check_result"), ElementsAre("false"));
  EXPECT_TRUE(qv_test::logged(LOG_USER_INTERFACE, "[ui:event_handler]before check_for_updates"));
}

}  // namespace

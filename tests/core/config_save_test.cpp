#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config_fixture.h"
#include "core/paths.h"
#include "core/private_file.h"
#include "core/protected_text.h"
#include "core/time_point.h"
#include "platform/driver.h"

namespace {

using namespace std::chrono;
using qv_test::log_contains;
using qv_test::read_file;
using qv_test::write_file;

class ConfigSave : public qv_test::config_test {
 protected:
  ~ConfigSave() override { qv::detail::before_private_file_rename.store(nullptr); }

  // A config at its defaults that has read the saved file.
  static std::unique_ptr<config> reloaded() {
    auto again = std::make_unique<config>();
    again->set_defaults();
    EXPECT_TRUE(again->load_from_disk(config::file_path()));
    return again;
  }

  static qv::time_point at(sys_seconds time) { return time.time_since_epoch().count() * qv::ticks_per_second; }
};

TEST_F(ConfigSave, EverySavedMemberSurvivesARoundTrip) {
  platform::driver::set_time_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  config& c = *settings;
  c.ux.set("qvx2");
  c.account_key.set("acct-0123456789");
  c.data_key.set("data-abcdef");
  c.feature_channel.set(1);
  c.enterprise_team_key.set("team-key-xyz");
  c.enterprise_user_mode.set(1);
  c.enterprise_feedback_url.set("https://feedback.test/");
  c.enterprise_flag_for_uninstall.set(true);
  c.focus_session_default_length.set(qv::minutes(50));
  c.scan_interval.set(qv::seconds(2));
  c.scan_partial_split_interval.set(qv::seconds(90));
  c.partial_scanning_enabled.set(true);
  c.push_interval.set(qv::hours(1) + qv::seconds(1));
  c.push_initial_interval.set(qv::seconds(20));
  c.pull_interval.set(qv::hours(23) + qv::minutes(59) + qv::seconds(59));
  c.pull_initial_interval.set(qv::seconds(45));
  c.url.set("web.test");
  c.api_url.set("");
  c.corporate_network_workaround.set(true);
  c.auto_start.set(false);
  c.check_updates.set(false);
  c.proxy_server.set("proxy.test");
  c.proxy_port.set("8080");
  c.proxy_username.set("proxy user");
  c.proxy_password_hash.set("p@ss \"word\"");
  c.proxy_detect_enabled.set(false);
  c.logging_enabled.set(false);
  c.logging_schedule_enabled.set(true);
  c.logging_scheduled_days.set(62);
  c.logging_scheduled_start_hour.set(9 * 3600 + 30 * 60 + 5);
  c.logging_scheduled_stop_hour.set(86'400);
  c.full_urls_enabled.set(false);
  c.window_titles_enabled.set(false);
  c.whitelist_enabled.set(true);
  c.idle_time_start.set(600);
  c.idle_time_away.set(-3);
  c.idle_activity_max_away.set(7200);
  c.offline_time_enabled.set(true);
  c.debug_log_level.set(0xFFFFFFFF);
  c.debug_log_send_enabled.set(true);
  c.pausing_allowed.set(false);
  c.quitting_allowed.set(false);
  c.focused_time_allowed.set(false);
  c.goto_dashboard_allowed.set(false);
  c.log_idle_enabled.set(true);
  c.firefox_level.set(3);
  c.first_grabber_enabled.set(false);
  c.paused_until.set(at(sys_days{2027y / 3 / 28} + 1h + 30min));  // the summer-time change
  c.logging_schedule_override_until.set(at(sys_days{2026y / 12 / 24} + 17h + 2min + 52s));
  c.last_update_check.set(at(sys_days{2026y / 7 / 1} + 12h));
  c.last_successful_send.set(at(sys_days{2000y / 1 / 1}));
  c.backup_log.set(true);
  c.ui_sounds_on.set(true);
  c.assistant_always_on_top.set(true);
  c.focus_end_notify.set(true);
  c.strict_focus.set(true);
  c.strict_focus_upload.set(1);
  c.primary_click_opens_menu.set(true);
  c.last_version_launched.set("3.4.2.5");
  c.whitelist.set({"a.test", "b.test/path?q=\"1\"", "caf\xC3\xA9.test"});
  c.mirrored_accounts.set({{"one.test", "mirror-key-1"}, {"two.test", ""}});
  c.save();

  auto r = reloaded();
  EXPECT_EQ(r->ux.get(), "qvx2");
  EXPECT_EQ(r->account_key.get(), "acct-0123456789");
  EXPECT_EQ(r->data_key.get(), "data-abcdef");
  EXPECT_EQ(r->feature_channel.get(), 1);
  EXPECT_EQ(r->enterprise_team_key.get(), "team-key-xyz");
  EXPECT_EQ(r->enterprise_user_mode.get(), 1);
  EXPECT_EQ(r->enterprise_feedback_url.get(), "https://feedback.test/");
  EXPECT_TRUE(r->enterprise_flag_for_uninstall.get());
  EXPECT_EQ(r->focus_session_default_length.get(), qv::minutes(50));
  EXPECT_EQ(r->scan_interval.get(), qv::seconds(2));
  EXPECT_EQ(r->scan_partial_split_interval.get(), qv::seconds(90));
  EXPECT_TRUE(r->partial_scanning_enabled.get());
  EXPECT_EQ(r->push_interval.get(), qv::hours(1) + qv::seconds(1));
  EXPECT_EQ(r->push_initial_interval.get(), qv::seconds(20));
  EXPECT_EQ(r->pull_interval.get(), qv::seconds(86'399));
  EXPECT_EQ(r->pull_initial_interval.get(), qv::seconds(45));
  EXPECT_EQ(r->url.get(), "web.test");
  EXPECT_EQ(r->api_url.get(), "");
  EXPECT_TRUE(r->corporate_network_workaround.get());
  EXPECT_FALSE(r->auto_start.get());
  EXPECT_FALSE(r->check_updates.get());
  EXPECT_EQ(r->proxy_server.get(), "proxy.test");
  EXPECT_EQ(r->proxy_port.get(), "8080");
  EXPECT_EQ(r->proxy_username.get(), "proxy user");
  EXPECT_EQ(r->proxy_password_hash.get(), "p@ss \"word\"");
  EXPECT_FALSE(r->proxy_detect_enabled.get());
  EXPECT_FALSE(r->logging_enabled.get());
  EXPECT_TRUE(r->logging_schedule_enabled.get());
  EXPECT_EQ(r->logging_scheduled_days.get(), 62);
  EXPECT_EQ(r->logging_scheduled_start_hour.get(), 9 * 3600 + 30 * 60 + 5);
  EXPECT_EQ(r->logging_scheduled_stop_hour.get(), 86'400);
  EXPECT_FALSE(r->full_urls_enabled.get());
  EXPECT_FALSE(r->window_titles_enabled.get());
  EXPECT_TRUE(r->whitelist_enabled.get());
  EXPECT_EQ(r->idle_time_start.get(), 600);
  EXPECT_EQ(r->idle_time_away.get(), -3);
  EXPECT_EQ(r->idle_activity_max_away.get(), 7200);
  EXPECT_TRUE(r->offline_time_enabled.get());
  EXPECT_EQ(r->debug_log_level.get(), 0xFFFFFFFFu);
  EXPECT_TRUE(r->debug_log_send_enabled.get());
  EXPECT_FALSE(r->first_time_running.get());
  EXPECT_FALSE(r->pausing_allowed.get());
  EXPECT_FALSE(r->quitting_allowed.get());
  EXPECT_FALSE(r->focused_time_allowed.get());
  EXPECT_FALSE(r->goto_dashboard_allowed.get());
  EXPECT_TRUE(r->log_idle_enabled.get());
  EXPECT_EQ(r->firefox_level.get(), 3);
  EXPECT_FALSE(r->first_grabber_enabled.get());
  EXPECT_EQ(r->paused_until.get(), c.paused_until.get());
  EXPECT_EQ(r->logging_schedule_override_until.get(), c.logging_schedule_override_until.get());
  EXPECT_EQ(r->last_update_check.get(), c.last_update_check.get());
  EXPECT_EQ(r->last_successful_send.get(), c.last_successful_send.get());
  EXPECT_TRUE(r->backup_log.get());
  EXPECT_TRUE(r->ui_sounds_on.get());
  EXPECT_TRUE(r->assistant_always_on_top.get());
  EXPECT_TRUE(r->focus_end_notify.get());
  EXPECT_TRUE(r->strict_focus.get());
  EXPECT_EQ(r->strict_focus_upload.get(), 1);
  EXPECT_TRUE(r->primary_click_opens_menu.get());
  EXPECT_EQ(r->last_version_launched.get(), "3.4.2.5");
  EXPECT_EQ(r->whitelist.get(), c.whitelist.get());
  EXPECT_EQ(r->mirrored_accounts.get(), c.mirrored_accounts.get());
}

TEST_F(ConfigSave, WhatIsNotSavedAndWhatIsSavedOnlySometimes) {
  settings->ssl_enabled.set(false);
  settings->idle_activities.set({"zoom"});
  settings->first_time_running.set(true);
  settings->enterprise_user_mode.set(1);
  settings->enterprise_feedback_url.set("f.test");
  settings->enterprise_flag_for_uninstall.set(true);
  settings->focus_session_default_length.set(qv::hours(30));
  settings->scan_interval.set(-qv::seconds(5));
  settings->save();
  const auto file = saved();
  for (const char* absent :
       {"ssl_enabled", "idle_activities", "enterprise_team_key", "enterprise_user_mode", "enterprise_feedback_url",
        "enterprise_flag_for_uninstall", "corporate_network_workaround"})
    EXPECT_FALSE(file.contains(absent)) << absent;
  EXPECT_FALSE(file["first_time_running"].get<bool>());
  EXPECT_TRUE(settings->first_time_running.get());
  EXPECT_EQ(file["focus_session_default_length"], "23:59:59");
  EXPECT_EQ(file["scan_interval"], "00:00:05");

  settings->enterprise_team_key.set("team");
  settings->enterprise_flag_for_uninstall.set(false);
  settings->save();
  EXPECT_TRUE(saved().contains("enterprise_user_mode"));
  EXPECT_TRUE(saved().contains("enterprise_feedback_url"));
  EXPECT_FALSE(saved().contains("enterprise_flag_for_uninstall"));
}

TEST_F(ConfigSave, InvalidTimeReadsBackAsOneSecondBefore1970AndShowsAgainAsInvalid) {
  settings->save();
  auto r = reloaded();
  EXPECT_EQ(r->last_update_check.get(), -qv::ticks_per_second);
  EXPECT_EQ(time_to_simple_string(r->last_update_check.get()), "Invalid Time");
  r->save();
  EXPECT_EQ(saved()["last_update_check"], "Invalid Time");
}

TEST_F(ConfigSave, NoPlainCredentialInTheFile) {
  settings->account_key.set("PLAIN-ACCOUNT-KEY");
  settings->data_key.set("PLAIN-DATA-KEY");
  settings->proxy_password_hash.set("PLAIN-PROXY-PASSWORD");
  settings->enterprise_team_key.set("PLAIN-TEAM-KEY");
  settings->mirrored_accounts.set({{"m.test", "PLAIN-MIRROR-KEY"}});
  settings->save();
  const std::string text = saved_text();
  EXPECT_EQ(text.find("PLAIN"), std::string::npos) << text;
  const auto file = saved();
  for (const char* key : {"account_key", "data_key", "proxy_password_hash", "enterprise_team_key"})
    EXPECT_TRUE(qv::is_protected_text(file[key].get<std::string>())) << key;
  EXPECT_TRUE(qv::is_protected_text(file["mirrored_accounts"][0]["account_key"].get<std::string>()));
  // Empty credentials stay empty.
  settings->account_key.set("");
  settings->save();
  EXPECT_EQ(saved()["account_key"], "");
}

TEST_F(ConfigSave, PlainCredentialsOfOldOrBaseFilesAreReadThenProtected) {
  write_file(config::file_path(), R"({"account_key": "old-plain", "data_key": "old-data",
      "mirrored_accounts": [{"url": "m.test", "account_key": "old-mirror"}]})");
  ASSERT_TRUE(settings->load_from_disk(config::file_path()));
  EXPECT_EQ(settings->account_key.get(), "old-plain");
  EXPECT_EQ(settings->mirrored_accounts.get()[0].account_key, "old-mirror");
  settings->save();
  EXPECT_EQ(saved_text().find("old-"), std::string::npos);
  EXPECT_EQ(reloaded()->data_key.get(), "old-data");
}

TEST_F(ConfigSave, ForeignProtectedKeyCountsAsEmptyAndIsLoggedWithoutItsValue) {
  settings->account_key.set("their-key");
  settings->data_key.set("their-data");
  settings->save();
  const std::string file = saved_text();
  {
    qv_test::sandbox other;  // another user: another protection key
    debug_log::init();
    write_file(config::file_path(), file);
    config mine;
    mine.set_defaults();
    mine.account_key.set("mine");
    EXPECT_TRUE(mine.load_from_disk(config::file_path()));
    EXPECT_EQ(mine.account_key.get(), "");
    EXPECT_EQ(mine.data_key.get(), "");
    EXPECT_TRUE(log_contains("[config:load] could not open the protected account_key, treated as empty"));
    EXPECT_FALSE(log_contains(saved()["account_key"].get<std::string>().substr(10, 20)));
  }
  platform::driver::set_root(box.root());
  // A damaged protected form is treated the same.
  load_json(R"({"account_key": "protected:not base64!", "data_key": "protected:AAAA"})");
  EXPECT_EQ(settings->account_key.get(), "");
  EXPECT_EQ(settings->data_key.get(), "");
}

TEST_F(ConfigSave, ProtectionFailureSavesNothing) {
  settings->url.set("first.test");
  settings->save();
  settings->url.set("second.test");
  settings->account_key.set("key");
  platform::driver::fail("CryptProtectData", ERROR_ACCESS_DENIED, 1);
  settings->save();
  EXPECT_EQ(saved()["url"], "first.test");
  EXPECT_TRUE(log_contains("[config:save] could not protect the credentials - configuration not saved"));
  EXPECT_EQ(saved_text().find("\"key\""), std::string::npos);
}

TEST_F(ConfigSave, InterruptedSaveLeavesThePreviousFileWhole) {
  settings->url.set("previous.test");
  settings->save();
  const std::string previous = saved_text();

  settings->url.set("next.test");
  qv::detail::before_private_file_rename.store([] { throw std::runtime_error("power lost"); });
  settings->save();
  EXPECT_EQ(saved_text(), previous);
  EXPECT_TRUE(log_contains("[config:save] could not save the configuration: power lost"));
  // What the interrupted save wrote lies beside it; the next save replaces both.
  EXPECT_NE(read_file(config::file_path() + ".tmp").find("next.test"), std::string::npos);
  EXPECT_EQ(reloaded()->url.get(), "previous.test");

  qv::detail::before_private_file_rename.store(nullptr);
  settings->save();
  EXPECT_EQ(saved()["url"], "next.test");
  EXPECT_FALSE(std::filesystem::exists(config::file_path() + ".tmp"));
}

TEST_F(ConfigSave, CrashBetweenWriteAndRenameLeavesThePreviousFileWhole) {
  settings->url.set("previous.test");
  settings->save();
  const std::string previous = saved_text();
  settings->url.set("next.test");
  EXPECT_DEATH(
      {
        qv::detail::before_private_file_rename.store([] { std::abort(); });
        settings->save();
      },
      "");
  EXPECT_EQ(saved_text(), previous);
}

TEST_F(ConfigSave, FailedWriteIsLoggedAndKeepsTheOldFile) {
  settings->save();
  const std::string previous = saved_text();
  std::filesystem::create_directories(config::file_path() + ".tmp");  // the temporary file cannot be made
  settings->url.set("lost.test");
  settings->save();
  EXPECT_EQ(saved_text(), previous);
  EXPECT_TRUE(log_contains("[config:save] could not save the configuration: "));
  EXPECT_EQ(settings->url.get(), "lost.test");  // memory unchanged
}

TEST_F(ConfigSave, InvalidUtf8TextStillParsesNextTime) {
  settings->last_version_launched.set("3.4\xFF\xC3");
  settings->whitelist.set({"bad\xED\xA0\x80.test"});
  settings->save();
  auto r = reloaded();
  EXPECT_EQ(r->last_version_launched.get(), "3.4\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(r->status_error.get(), 0);
  EXPECT_EQ(r->whitelist.get().size(), 1u);
}

TEST_F(ConfigSave, SaveIsSkippedWhileDisabled) {
  settings->save_enabled.set(false);
  settings->save();
  EXPECT_FALSE(std::filesystem::exists(config::file_path()));
}

TEST_F(ConfigSave, DefaultsKeepIdleActivitiesAndPauseOneSecondAgo) {
  platform::driver::freeze_clock(sys_days{2026y / 12 / 24} + 17h);
  settings->idle_activities.set({"zoom", "teams"});
  settings->status_message.set("status");
  settings->url.set("changed.test");
  settings->set_defaults();
  EXPECT_EQ(settings->idle_activities.get(), (std::vector<std::string>{"zoom", "teams"}));
  EXPECT_EQ(settings->status_message.get(), "status");
  EXPECT_EQ(settings->url.get(), "quorvel.app");
  EXPECT_EQ(settings->api_url.get(), "api.quorvel.app");
  const qv::time_point expected = at(sys_days{2026y / 12 / 24} + 17h) - qv::seconds(1);
  EXPECT_EQ(settings->paused_until.get(), expected);
  EXPECT_EQ(settings->logging_schedule_override_until.get(), expected);
  EXPECT_TRUE(settings->save_enabled.get());
  const auto levels = settings->grabber_levels.get();
  ASSERT_EQ(levels.size(), 9u);
  EXPECT_EQ(levels.front(), (std::pair<std::string, std::string>{"firefox", "100"}));
  EXPECT_EQ(std::count(levels.begin(), levels.end(), std::pair<std::string, std::string>{"excel", "200"}), 2);
  EXPECT_EQ(levels.back(), (std::pair<std::string, std::string>{"excel", "200"}));
}

TEST_F(ConfigSave, DefaultBrowserSupportTable) {
  settings->browser_support_changed.set(false);
  settings->load_default_browser_support();
  EXPECT_TRUE(settings->browser_support_changed.get());
  DynamicStructure table = settings->browser_support.get();
  ASSERT_EQ(table.GetType(), DynamicStructure::StructureType);
  EXPECT_EQ(table.Size(), 12u);
  DynamicStructure& firefox = table.GetMember("firefox");
  EXPECT_EQ(firefox.GetMember("paths").Size(), 3u);
  EXPECT_TRUE(firefox.GetMember("paths").GetElement(2).GetMember("allow_unfocused_url_text").AsBoolean());
  EXPECT_EQ(table.GetMember("opera").GetMember("paths").GetElement(1).GetMember("id").AsString(), "dde");
}

TEST_F(ConfigSave, ConcurrentSavesAndChangesNeverInterleave) {
  settings->account_key.set("k");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 15; ++i) {
        settings->url.set("host-" + std::to_string(t) + "-" + std::to_string(i) + ".test");
        settings->idle_time_start.set(i);
        settings->save();
        (void)settings->url.get();
      }
    });
  threads.emplace_back([this] {
    for (int i = 0; i < 10; ++i) {
      settings->load_from_disk(config::file_path());
      settings->status_message.set("pass " + std::to_string(i));
    }
  });
  for (auto& thread : threads) thread.join();
  auto r = reloaded();
  EXPECT_EQ(r->account_key.get(), "k");
  EXPECT_TRUE(r->url.get().starts_with("host-"));
  EXPECT_FALSE(std::filesystem::exists(config::file_path() + ".tmp"));
}

}  // namespace

// What the filter lets through of the service's configuration document: the
// hosts only within the service's domain, mirrors only as bare hosts, never
// a connection setting or credential, and every setting the service tunes.
#include "core/service_config_filter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "config_fixture.h"

namespace {

using DS = DynamicStructure;

DS document(const std::string& json_text) { return DS::FromJson(nlohmann::json::parse(json_text)); }

class ServiceConfigFilter : public qv_test::config_test {};

TEST_F(ServiceConfigFilter, HostsAreTakenOnlyWithinTheServiceDomain) {
  struct {
    const char* value;  // JSON
    bool taken;
  } cases[] = {
      {R"("quorvel.app")", true},
      {R"("eu.quorvel.app")", true},
      {R"("EU.Quorvel.App")", true},
      {R"("api.eu.quorvel.app:8443")", true},
      {R"("quorvel.app:65535")", true},
      {R"("quorvel.app:1")", true},
      {R"("e-u.quorvel.app")", true},
      {R"("x1.quorvel.app")", true},
      {R"("evil.example")", false},
      {R"("quorvel.app.evil.example")", false},
      {R"("evilquorvel.app")", false},
      {R"("quorvel.app@evil.example")", false},
      {R"("evil.example:443@quorvel.app")", false},
      {R"("user@quorvel.app")", false},
      {R"("evil.example/quorvel.app")", false},
      {R"("evil.example#.quorvel.app")", false},
      {R"("evil.example?.quorvel.app")", false},
      {R"("evil.example\\.quorvel.app")", false},
      {R"("eu.quorvel.app/path")", false},
      {R"("https://eu.quorvel.app")", false},
      {R"("eu.quorvel.app:")", false},
      {R"("eu.quorvel.app/8443")", false},
      {R"("eu.quorvel.app:84x3")", false},
      {R"("eu.quorvel.app:1234567")", false},
      {R"("eu.quorvel.app.")", false},
      {R"(" eu.quorvel.app")", false},
      {R"("eu.quorvel.app evil.example")", false},
      // Only names a resolver can look up, and a port that exists.
      {R"("..quorvel.app")", false},
      {R"("a..quorvel.app")", false},
      {R"("-.quorvel.app")", false},
      {R"("-eu.quorvel.app")", false},
      {R"("eu-.quorvel.app")", false},
      {R"("e_u.quorvel.app")", false},
      {R"(".quorvel.app")", false},
      {R"("quorvel.app:99999")", false},
      {R"("quorvel.app:0")", false},
      {R"("quorvel.app:65536")", false},
      {R"(7)", false},
  };
  for (const auto& c : cases) {
    for (const char* name : {"url", "api_url"}) {
      SCOPED_TRACE(std::string(name) + " = " + c.value);
      const DS taken = qv::filter_service_config(
          document(std::string(R"({"scan_interval":"00:00:02",")") + name + "\":" + c.value + "}"));
      EXPECT_EQ(taken.GetMemberOrNil(name).GetType() != DS::NilType, c.taken);
      EXPECT_EQ(taken.GetMemberOrNil("scan_interval").AsString(), "00:00:02");
      EXPECT_EQ(qv_test::log_contains(std::string("Not taken from the service: ") + name), !c.taken);
    }
  }
  // An empty api_url sends the requests to url, which the filter judged; an
  // empty url is no host.
  const DS empty = qv::filter_service_config(document(R"({"url":"","api_url":""})"));
  EXPECT_EQ(empty.GetMemberOrNil("url").GetType(), DS::NilType);
  EXPECT_EQ(empty.GetMemberOrNil("api_url").GetType(), DS::StringType);
}

TEST_F(ServiceConfigFilter, MirrorsAreTakenOnlyWhenEveryOneIsAHost) {
  struct {
    const char* list;
    bool taken;
  } cases[] = {
      {R"([{"url":"mirror.example","account_key":"k"}])", true},
      {R"([{"url":"Mirror.Example:8443","account_key":"k"},{"url":"eu.quorvel.app","account_key":"k2"}])", true},
      {R"([5, {"url":"mirror.example","account_key":"k"}])", true},  // config::load skips the 5
      {R"([{"url":"mirror.example","account_key":"k"},{"url":"http://mirror.example","account_key":"k"}])", false},
      {R"([{"url":"https://mirror.example","account_key":"k"}])", false},  // would be https://https://...
      {R"([{"url":"mirror.example/collect?","account_key":"k"}])", false},
      {R"([{"url":"user@mirror.example","account_key":"k"}])", false},
      {R"([{"url":"mirror .example","account_key":"k"}])", false},
      {R"([{"account_key":"k"}])", false},
      {R"([{"url":7,"account_key":"k"}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const DS taken = qv::filter_service_config(document(std::string(R"({"mirrored_accounts":)") + c.list + "}"));
    EXPECT_EQ(taken.GetMemberOrNil("mirrored_accounts").GetType() == DS::ArrayType, c.taken);
    EXPECT_EQ(qv_test::log_contains("Not taken from the service: mirrored_accounts"), !c.taken);
  }
}

TEST_F(ServiceConfigFilter, ConnectionSettingsAndCredentialsAreNeverTakenAndLoggedByNameOnly) {
  const char* values[] = {"stolen-account-1", "stolen-data-2", "stolen-team-3",   "proxy.attacker.example",
                          "31337-port",       "mallory-user",  "hunter2-password"};
  for (const char* value : values) qv_test::note_secret(value);
  const DS taken = qv::filter_service_config(document(R"({
      "account_key":"stolen-account-1", "data_key":"stolen-data-2", "enterprise_team_key":"stolen-team-3",
      "proxy_server":"proxy.attacker.example", "proxy_port":"31337-port", "proxy_username":"mallory-user",
      "proxy_password_hash":"hunter2-password", "proxy_detect_enabled":false,
      "corporate_network_workaround":true, "ssl_enabled":false, "strict_focus_upload":1,
      "idle_time_start":77})"));
  EXPECT_EQ(taken.Size(), 1u);
  EXPECT_EQ(taken.GetMemberOrNil("idle_time_start").AsInteger(), 77);
  for (const char* name : {"account_key", "data_key", "enterprise_team_key", "proxy_server", "proxy_port",
                           "proxy_username", "proxy_password_hash", "proxy_detect_enabled",
                           "corporate_network_workaround", "ssl_enabled", "strict_focus_upload"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        qv_test::log_contains(std::string(":130:[qv::filter_service_config] Not taken from the service: ") + name));
  }
  // Not a structure: nothing to filter, and config::load ignores it.
  EXPECT_EQ(qv::filter_service_config(document("[1,2]")).GetType(), DS::ArrayType);
  EXPECT_EQ(qv::filter_service_config(DS()).GetType(), DS::NilType);
}

// Every setting the service may tune, each away from its default: applied
// through the filter, the configuration is the same as without it.
TEST_F(ServiceConfigFilter, EverySettingTheServiceTunesPassesUnchanged) {
  const std::string tuned = R"({
      "ux":"next", "feature_channel":"beta", "enterprise_user_mode":1, "enterprise_feedback_url":"f.example",
      "enterprise_flag_for_uninstall":true, "focus_session_default_length":"00:45:00", "scan_interval":"00:00:02",
      "scan_partial_split_interval":"00:02:00", "partial_scanning_enabled":true, "push_interval":"00:04:00",
      "push_initial_interval":"00:04:01", "pull_interval":"00:06:00", "pull_initial_interval":"00:00:40",
      "auto_start":false, "check_updates":false, "logging_enabled":false, "logging_schedule_enabled":true,
      "logging_scheduled_days":62, "logging_scheduled_start_hour":"08:00:00", "logging_scheduled_stop_hour":"18:30:00",
      "full_urls_enabled":false, "window_titles_enabled":false, "whitelist_enabled":true, "idle_time_start":301,
      "idle_time_away":302, "idle_activity_max_away":303, "offline_time_enabled":true, "debug_log_level":130,
      "debug_log_send_enabled":true, "first_time_running":false, "pausing_allowed":false, "quitting_allowed":false,
      "focused_time_allowed":false, "goto_dashboard_allowed":false, "log_idle_enabled":true, "firefox_level":3,
      "first_grabber_enabled":false, "paused_until":"2030-Jan-02 03:04:05",
      "logging_schedule_override_until":"2030-Feb-03 04:05:06", "last_update_check":"2029-Mar-04 05:06:07",
      "last_successful_send":"2029-Apr-05 06:07:08", "backup_log":true, "ui_sounds_on":true,
      "assistant_always_on_top":true, "focus_end_notify":true, "strict_focus":true,
      "primary_click_opens_menu":true, "last_version_launched":"9.9.9", "whitelist":["w.example"],
      "idle_activities":["movie"], "url":"eu.quorvel.app", "api_url":"api.eu.quorvel.app",
      "mirrored_accounts":[{"url":"mirror.example","account_key":"mirror-key-5"}]})";
  // The saved file, without the credentials (sealed afresh on every save),
  // and what is never saved.
  const auto apply = [&](const DS& pulled) {
    settings = std::make_unique<config>();
    settings->set_defaults();
    settings->account_key.set("account-key-1");  // the channel is read only with a key
    settings->load(pulled);
    settings->save();
    nlohmann::json file = saved();
    file.erase("account_key");
    file.erase("data_key");
    for (auto& mirror : file["mirrored_accounts"]) mirror.erase("account_key");
    return std::make_tuple(file, settings->mirrored_accounts.get(), settings->idle_activities.get(),
                           settings->first_time_running.get());
  };
  const auto filtered = apply(qv::filter_service_config(document(tuned)));
  EXPECT_EQ(filtered, apply(document(tuned)));
  EXPECT_EQ(std::get<0>(filtered)["url"], "eu.quorvel.app");
  EXPECT_FALSE(qv_test::log_contains("Not taken from the service"));
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "core/time_point.h"
#include "platform/driver.h"

namespace {

using namespace std::chrono;
using qv_test::log_contains;

class ConfigLoad : public qv_test::config_test {};

TEST_F(ConfigLoad, OneMemberChangesOneSetting) {
  load_json(R"({"scan_interval": "00:00:05"})");
  EXPECT_EQ(settings->scan_interval.get(), qv::seconds(5));
  config defaults;
  defaults.set_defaults();
  EXPECT_EQ(settings->push_interval.get(), defaults.push_interval.get());
  EXPECT_EQ(settings->idle_time_start.get(), 300);
  EXPECT_EQ(settings->url.get(), defaults.url.get());
}

TEST_F(ConfigLoad, MembersOfAnotherKindAreSkipped) {
  const qv::time_point paused = settings->paused_until.get();
  load_json(R"({
    "idle_time_start": "600", "idle_time_away": 600.0, "idle_activity_max_away": true,
    "logging_enabled": "false", "auto_start": 0, "url": 5, "ux": ["x"], "account_key": {"k": 1},
    "scan_interval": 5, "paused_until": 7, "logging_scheduled_start_hour": 3600,
    "whitelist": "a", "mirrored_accounts": {"url": "u"}, "feature_channel": 1, "debug_log_level": null,
    "enterprise_user_mode": "1", "strict_focus_upload": 1.5
  })");
  config defaults;
  defaults.set_defaults();
  EXPECT_EQ(settings->idle_time_start.get(), 300);
  EXPECT_EQ(settings->idle_time_away.get(), 300);
  EXPECT_EQ(settings->idle_activity_max_away.get(), 14'400);
  EXPECT_TRUE(settings->logging_enabled.get());
  EXPECT_TRUE(settings->auto_start.get());
  EXPECT_EQ(settings->url.get(), defaults.url.get());
  EXPECT_EQ(settings->ux.get(), "qvx");
  EXPECT_EQ(settings->account_key.get(), "");
  EXPECT_EQ(settings->scan_interval.get(), qv::seconds(1));
  EXPECT_EQ(settings->paused_until.get(), paused);
  EXPECT_EQ(settings->logging_scheduled_start_hour.get(), 0);
  EXPECT_TRUE(settings->whitelist.get().empty());
  EXPECT_TRUE(settings->mirrored_accounts.get().empty());
  EXPECT_EQ(settings->feature_channel.get(), 0);
  EXPECT_EQ(settings->debug_log_level.get(), LOG_ERRORS);
  EXPECT_EQ(settings->enterprise_user_mode.get(), 0);
  EXPECT_EQ(settings->strict_focus_upload.get(), -1);

  load_json(R"({"idle_time_start": 600, "logging_enabled": false, "url": "example.test"})");
  EXPECT_EQ(settings->idle_time_start.get(), 600);
  EXPECT_FALSE(settings->logging_enabled.get());
  EXPECT_EQ(settings->url.get(), "example.test");
}

TEST_F(ConfigLoad, SkippedMembersAreLoggedAsWarnings) {
  set_log_level(LOG_ERRORS | LOG_WARNINGS);
  load_json(R"({"idle_time_start": "600", "url": null})");
  EXPECT_TRUE(log_contains("[config:load] skipped idle_time_start: not an integer"));
  EXPECT_FALSE(log_contains("url"));  // null counts as absent
}

TEST_F(ConfigLoad, IntegersKeepTheirLow32Bits) {
  load_json(R"({"idle_time_start": 4294967596, "logging_scheduled_days": -1, "debug_log_level": 8589934591,
                "firefox_level": -5, "strict_focus_upload": 4294967295})");
  EXPECT_EQ(settings->idle_time_start.get(), 300);
  EXPECT_EQ(settings->logging_scheduled_days.get(), -1);
  EXPECT_EQ(settings->debug_log_level.get(), 0xFFFFFFFFu);
  EXPECT_EQ(settings->firefox_level.get(), -5);
  EXPECT_EQ(settings->strict_focus_upload.get(), -1);
}

TEST_F(ConfigLoad, EnterpriseUserModeRange) {
  const struct {
    const char* member;
    std::int32_t expected;
    bool logged;
  } rows[] = {
      {R"("enterprise_user_mode": 0)", 0, false},
      {R"("enterprise_user_mode": 2)", 1, true},
      {R"("enterprise_user_mode": -1)", 1, false},
      {R"("enterprise_user_mode": 4294967295)", 1, false},  // low bits -1
      {R"("other": 1)", 1, false},
  };
  for (const auto& r : rows) {
    settings->enterprise_user_mode.set(1);
    debug_log::truncate();
    load_json(std::string("{") + r.member + "}");
    EXPECT_EQ(settings->enterprise_user_mode.get(), r.expected) << r.member;
    EXPECT_EQ(log_contains("[config:load] enterprise_mode out of range."), r.logged) << r.member;
  }
}

TEST_F(ConfigLoad, ScheduleHours) {
  const struct {
    const char* text;
    std::int32_t expected;  // -7: rejected, the setting kept
    bool logged;
  } rows[] = {
      {"24:00:00", 86'400, false}, {"00:00:00", 0, false}, {"9:5:3", 32'703, false}, {"23:59:59", 86'399, false},
      {"24:00:01", -7, true},      {"23:60:00", -7, true}, {"00:00:60", -7, true},   {"25:00:00", -7, true},
      {"abc", -7, true},           {"1:2", -7, true},      {"1:2:3:4", -7, true},    {"-1:00:00", -7, true},
      {" 1:00:00", -7, true},      {"1:00:00x", -7, true}, {"", -7, false},          {"99999999999:0:0", -7, true},
  };
  for (const auto& r : rows) {
    debug_log::truncate();
    settings->logging_scheduled_stop_hour.set(-7);
    load_json(std::string(R"({"logging_scheduled_stop_hour": ")") + r.text + "\"}");
    EXPECT_EQ(settings->logging_scheduled_stop_hour.get(), r.expected) << r.text;
    EXPECT_EQ(log_contains(std::string("[config:extract_schedule_hour] could not parse logging_scheduled_stop_hour: ") +
                           r.text),
              r.logged)
        << r.text;
  }
}

TEST_F(ConfigLoad, DurationsMustMatchTheirFormWholly) {
  const struct {
    const char* text;
    qv::duration expected;  // minutes(7): rejected, the setting kept
  } rows[] = {
      {"00:00:05", qv::seconds(5)},  {"23:59:59", qv::seconds(86'399)},
      {"1:2:3", qv::seconds(3'723)}, {"00:00:00", qv::seconds(180)} /* a zero interval is the default */,
      {"24:00:00", qv::minutes(7)},  {"30:00:00", qv::minutes(7)},
      {"00:60:00", qv::minutes(7)},  {"00:00:5x", qv::minutes(7)},
      {"5", qv::minutes(7)},         {"abc", qv::minutes(7)},
      {"00:00", qv::minutes(7)},     {"000:00:01", qv::minutes(7)},
      {" 00:00:01", qv::minutes(7)}, {"", qv::minutes(7)},
  };
  for (const auto& r : rows) {
    debug_log::truncate();
    settings->push_interval.set(qv::minutes(7));
    load_json(std::string(R"({"push_interval": ")") + r.text + "\"}");
    EXPECT_EQ(settings->push_interval.get(), r.expected) << r.text;
    const bool rejected = r.expected == qv::minutes(7) && *r.text;
    EXPECT_EQ(log_contains(std::string("[config:extract_ptime] could not parse duration: ") + r.text), rejected)
        << r.text;
    EXPECT_EQ(checked_duration_from_string(r.text).has_value(), r.expected != qv::minutes(7)) << r.text;
  }
}

TEST_F(ConfigLoad, ChannelFollowsTheAccountKey) {
  const struct {
    const char* current;
    const char* document;
    std::int32_t expected;
  } rows[] = {
      {"A", R"({"account_key": "B", "feature_channel": "alpha"})", 0},  // a new account
      {"A", R"({"account_key": "A", "feature_channel": "beta"})", 1},
      {"A", R"({"feature_channel": "alpha"})", 2},
      {"", R"({"account_key": "B", "feature_channel": "beta"})", 1},  // the first key
      {"A", R"({"account_key": "", "feature_channel": "beta"})", 0},
      {"", R"({"feature_channel": "beta"})", 0},
      {"A", R"({"account_key": "A", "feature_channel": "Beta"})", 0},
      {"A", R"({"account_key": "A"})", 2},  // no member: kept
  };
  for (const auto& r : rows) {
    settings->account_key.set(r.current);
    settings->feature_channel.set(2);
    load_json(r.document);
    EXPECT_EQ(settings->feature_channel.get(), r.expected) << r.current << " " << r.document;
  }
}

TEST_F(ConfigLoad, ChannelNames) {
  set_log_level(LOG_WARNINGS);
  EXPECT_EQ(config::feature_channel_from_string("alpha"), 2);
  EXPECT_EQ(config::feature_channel_from_string("beta"), 1);
  EXPECT_EQ(config::feature_channel_from_string("stable"), 0);
  EXPECT_FALSE(log_contains("unknown channel"));
  EXPECT_EQ(config::feature_channel_from_string("Beta"), 0);
  EXPECT_TRUE(log_contains("[config:feature_channel_from_string] unknown channel, using stable: Beta"));
  EXPECT_EQ(config::feature_channel_to_string(1), "beta");
  EXPECT_EQ(config::feature_channel_to_string(2), "alpha");
  EXPECT_EQ(config::feature_channel_to_string(0), "stable");
  EXPECT_EQ(config::feature_channel_to_string(7), "stable");
}

TEST_F(ConfigLoad, ListsTakeScalarsAsTextAndSkipTheRest) {
  set_log_level(LOG_WARNINGS);
  load_json(R"({"whitelist": ["a.test", 1, true, 2.5, ["x"], {"y": 1}, null, "b.test"],
                "idle_activities": ["zoom", false]})");
  EXPECT_EQ(settings->whitelist.get(), (std::vector<std::string>{"a.test", "1", "true", "2.5", "b.test"}));
  EXPECT_EQ(settings->idle_activities.get(), (std::vector<std::string>{"zoom", "false"}));
  EXPECT_TRUE(log_contains("[config:load] skipped an element of whitelist: not a scalar"));
  // An array replaces the list; anything else leaves it.
  load_json(R"({"whitelist": ["c.test"], "idle_activities": "zoom"})");
  EXPECT_EQ(settings->whitelist.get(), (std::vector<std::string>{"c.test"}));
  EXPECT_EQ(settings->idle_activities.get(), (std::vector<std::string>{"zoom", "false"}));
}

TEST_F(ConfigLoad, MirroredAccountsSkipWhatIsNotAStructure) {
  load_json(R"({"mirrored_accounts": [
    {"url": "one.test", "account_key": "k1"}, 5, "text", [1], {"url": ["x"], "account_key": 42},
    {"account_key": "k3"}, {"url": "four.test", "account_key": {"a": 1}}
  ]})");
  const std::vector<mirrored_account> expected = {{"one.test", "k1"}, {"", "42"}, {"", "k3"}, {"four.test", ""}};
  EXPECT_EQ(settings->mirrored_accounts.get(), expected);
}

TEST_F(ConfigLoad, TimePointsReadAsLocalTime) {
  const struct {
    const char* zone;
    const char* text;
    sys_seconds expected;
  } rows[] = {
      {"UTC0", "2026-Dec-24 17:02:52", sys_days{2026y / 12 / 24} + 17h + 2min + 52s},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-Dec-24 18:02:52", sys_days{2026y / 12 / 24} + 17h + 2min + 52s},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-Jul-01 02:00:00", sys_days{2026y / 7 / 1}},
      // Reading stops at the first field that does not match.
      {"UTC0", "2026-Dec", sys_days{2026y / 11 / 30}},
      {"UTC0", "2026-Dec-24 17", sys_days{2026y / 12 / 24} + 17h},
      {"UTC0", "2026-Dec-24 17:xx:52", sys_days{2026y / 12 / 24} + 17h},
      {"UTC0", "2026-Feb-30 00:00:00", sys_days{2026y / 3 / 2}},
      // What cannot be represented is one second before 1970.
      {"UTC0", "Invalid Time", sys_seconds{-1s}},
      {"UTC0", "1969-Dec-31 23:59:59", sys_seconds{-1s}},
      // The runtime's last second is in 3001-Jan-19.
      {"UTC0", "3001-Jan-19 07:59:59", sys_seconds{32'536'799'999s}},
      {"UTC0", "3001-Jan-19 08:00:00", sys_seconds{-1s}},
      {"UTC0", "garbage", sys_seconds{-1s}},
  };
  for (const auto& r : rows) {
    platform::driver::set_time_zone(r.zone);
    load_json(std::string(R"({"last_successful_send": ")") + r.text + "\"}");
    EXPECT_EQ(settings->last_successful_send.get(), r.expected.time_since_epoch().count() * qv::ticks_per_second)
        << r.text;
  }
  settings->last_update_check.set(qv::seconds(42));
  load_json(R"({"last_update_check": ""})");
  EXPECT_EQ(settings->last_update_check.get(), qv::seconds(42));
}

TEST_F(ConfigLoad, DocumentsThatAreNotStructuresChangeNothing) {
  settings->url.set("kept.test");
  for (const char* text : {"null", "[1, 2]", "\"text\"", "5", "{}"}) {
    load_json(text);
    EXPECT_EQ(settings->url.get(), "kept.test") << text;
  }
}

// The data key goes into a request header: a line end in it would add
// headers of the sender's choosing.
TEST_F(ConfigLoad, DataKeyOutsideVisibleAsciiIsRefusedWhereverItComesFrom) {
  using namespace std::string_literals;
  const std::string refused[] = {
      "refused-key\r\nX-Injected: 1",
      "refused-key\n",
      "refused-key\r",
      "refused key",
      "refused-key\t",
      "refused-key\x7f",
      "refused-k\xC3\xA9y",
      "refused-key\0tail"s,
      "\xE2\x80\xA8refused-key",
  };
  const std::string accepted[] = {"data-9d2e77", "A.b_c~d+e/f=g-0123456789", "!\"#$%&'()*,:;<>?@[\\]^`{|}", ""};
  const std::string kept = "kept-data-key-51f0";
  for (const auto& key : refused) {
    for (const bool through_load : {false, true}) {
      settings->data_key.set(kept);
      debug_log::truncate();
      if (through_load)
        settings->load(qv_test::document_with("data_key", key));
      else
        settings->data_key.set(key);
      EXPECT_EQ(settings->data_key.get(), kept) << key;
      EXPECT_TRUE(log_contains("[config] refused a data_key")) << key;
      EXPECT_FALSE(log_contains("refused-k")) << "the refused value reached the log";
    }
  }
  debug_log::truncate();
  for (const auto& key : accepted) {
    settings->data_key.set(kept);
    settings->load(qv_test::document_with("data_key", key));
    EXPECT_EQ(settings->data_key.get(), key);
    settings->data_key.set(kept);
    settings->data_key.set(key);
    EXPECT_EQ(settings->data_key.get(), key);
  }
  EXPECT_FALSE(log_contains("[config] refused a data_key"));
}

TEST_F(ConfigLoad, LoadEmptiesTheLastSeenIdentityAndNeverSaves) {
  settings->last_account_key.set("old");
  settings->last_os_username.set("user");
  settings->last_computer_name.set("pc");
  load_json(R"({"ux": "qvx"})");
  EXPECT_EQ(settings->last_account_key.get(), "");
  EXPECT_EQ(settings->last_os_username.get(), "");
  EXPECT_EQ(settings->last_computer_name.get(), "");
  EXPECT_FALSE(std::filesystem::exists(config::file_path()));
}

}  // namespace

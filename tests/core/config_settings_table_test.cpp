// Every saved setting as one table: its key in the file, the kind of its
// stored form, its default and when it is saved. The test saves, reloads
// from the file's text and checks each row, so a changed default, a renamed
// key (in saving, loading or both) or a changed stored form fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "config_fixture.h"
#include "core/deployment.h"
#include "core/protected_text.h"
#include "core/time_point.h"
#include "platform/driver.h"

namespace {

using namespace std::chrono;
using nlohmann::json;

// The stored forms of the file.
enum class form { text, boolean, integer, duration, time, hour, channel, list, accounts };

enum class saved {
  always,
  never,          // read from a file, never written
  with_team_key,  // only while enterprise_team_key is not empty
  when_true,      // only when true
  with_team_key_when_true,
};

// A setting of the configuration in its stored form.
using reading = std::function<json(const config&)>;

template <typename T>
using member = qv::setting<T> config::*;

reading text(member<std::string> m) {
  return [m](const config& c) { return json((c.*m).get()); };
}
reading boolean(member<bool> m) {
  return [m](const config& c) { return json((c.*m).get()); };
}
template <typename T>
reading integer(member<T> m) {
  return [m](const config& c) { return json((c.*m).get()); };
}
reading duration(member<qv::duration> m) {
  return [m](const config& c) { return json(duration_to_string((c.*m).get())); };
}
reading time(member<qv::time_point> m) {
  return [m](const config& c) {
    const qv::time_point t = (c.*m).get();
    return json(t <= invalid_time() ? std::string("Invalid Time") : time_to_simple_string(t));
  };
}
reading hour(member<std::int32_t> m) {
  return [m](const config& c) {
    const std::int32_t s = (c.*m).get();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    return json(text);
  };
}
reading channel() {
  return [](const config& c) { return json(config::feature_channel_to_string(c.feature_channel.get())); };
}
reading list(member<std::vector<std::string>> m) {
  return [m](const config& c) {
    const auto entries = (c.*m).get();
    return entries.empty() ? json() : json(entries);
  };
}
reading accounts() {
  return [](const config& c) {
    json out;
    for (const auto& a : c.mirrored_accounts.get()) out.push_back({{"url", a.url}, {"account_key", a.account_key}});
    return out;
  };
}

struct row {
  const char* key;
  form kind;
  json default_value;  // the member's default, in the stored form
  json other_value;    // another value of the same form
  reading read;
  saved when = saved::always;
  bool protected_at_rest = false;
};

// The frozen moment of the test; the pauses default to one second before it.
constexpr auto frozen = sys_days{2026y / 12 / 24} + 17h + 2min + 52s;
constexpr const char* second_before_frozen = "2026-Dec-24 17:02:51";

const std::vector<row>& settings_table() {
  static const std::vector<row> rows = {
      {"ux", form::text, "qvx", "qvx2", text(&config::ux)},
      {"feature_channel", form::channel, "stable", "beta", channel()},
      {"account_key", form::text, "", "acct-4f1e2d", text(&config::account_key), saved::always, true},
      {"data_key", form::text, "", "data-7a3b9c", text(&config::data_key), saved::always, true},
      {"enterprise_team_key", form::text, "", "team-91c2e0", text(&config::enterprise_team_key), saved::with_team_key,
       true},
      {"enterprise_user_mode", form::integer, 0, 1, integer(&config::enterprise_user_mode), saved::with_team_key},
      {"enterprise_feedback_url", form::text, "", "feedback.test", text(&config::enterprise_feedback_url),
       saved::with_team_key},
      {"enterprise_flag_for_uninstall", form::boolean, false, true, boolean(&config::enterprise_flag_for_uninstall),
       saved::with_team_key_when_true},
      {"focus_session_default_length", form::duration, "00:25:00", "00:50:00",
       duration(&config::focus_session_default_length)},
      {"scan_interval", form::duration, "00:00:01", "00:00:02", duration(&config::scan_interval)},
      {"scan_partial_split_interval", form::duration, "00:01:00", "00:01:30",
       duration(&config::scan_partial_split_interval)},
      {"partial_scanning_enabled", form::boolean, false, true, boolean(&config::partial_scanning_enabled)},
      {"push_interval", form::duration, "00:03:00", "00:04:00", duration(&config::push_interval)},
      {"push_initial_interval", form::duration, "00:03:00", "00:00:20", duration(&config::push_initial_interval)},
      {"pull_interval", form::duration, "00:05:00", "00:06:00", duration(&config::pull_interval)},
      {"pull_initial_interval", form::duration, "00:00:30", "00:00:45", duration(&config::pull_initial_interval)},
      {"url", form::text, deployment::web_host, "web.test", text(&config::url)},
      {"api_url", form::text, deployment::api_host, "api.test", text(&config::api_url)},
      {"ssl_enabled", form::boolean, true, false, boolean(&config::ssl_enabled), saved::never},
      {"corporate_network_workaround", form::boolean, false, true, boolean(&config::corporate_network_workaround),
       saved::when_true},
      {"auto_start", form::boolean, true, false, boolean(&config::auto_start)},
      {"check_updates", form::boolean, true, false, boolean(&config::check_updates)},
      {"proxy_server", form::text, "", "proxy.test", text(&config::proxy_server)},
      {"proxy_port", form::text, "", "8080", text(&config::proxy_port)},
      {"proxy_username", form::text, "", "proxy-user", text(&config::proxy_username)},
      {"proxy_password_hash", form::text, "", "proxy-pass-5d2c", text(&config::proxy_password_hash), saved::always,
       true},
      {"proxy_detect_enabled", form::boolean, true, false, boolean(&config::proxy_detect_enabled)},
      {"logging_enabled", form::boolean, true, false, boolean(&config::logging_enabled)},
      {"logging_schedule_enabled", form::boolean, false, true, boolean(&config::logging_schedule_enabled)},
      {"logging_scheduled_days", form::integer, 127, 62, integer(&config::logging_scheduled_days)},
      {"logging_scheduled_start_hour", form::hour, "00:00:00", "09:30:00", hour(&config::logging_scheduled_start_hour)},
      {"logging_scheduled_stop_hour", form::hour, "24:00:00", "17:00:00", hour(&config::logging_scheduled_stop_hour)},
      {"full_urls_enabled", form::boolean, true, false, boolean(&config::full_urls_enabled)},
      {"window_titles_enabled", form::boolean, true, false, boolean(&config::window_titles_enabled)},
      {"whitelist_enabled", form::boolean, false, true, boolean(&config::whitelist_enabled)},
      {"idle_time_start", form::integer, 300, 600, integer(&config::idle_time_start)},
      {"idle_time_away", form::integer, 300, 900, integer(&config::idle_time_away)},
      {"idle_activity_max_away", form::integer, 14'400, 7'200, integer(&config::idle_activity_max_away)},
      {"offline_time_enabled", form::boolean, false, true, boolean(&config::offline_time_enabled)},
      {"debug_log_level", form::integer, 2, 6, integer(&config::debug_log_level)},
      {"debug_log_send_enabled", form::boolean, false, true, boolean(&config::debug_log_send_enabled)},
      // Always saved as false: see the check of the saved defaults.
      {"first_time_running", form::boolean, true, false, boolean(&config::first_time_running)},
      {"pausing_allowed", form::boolean, true, false, boolean(&config::pausing_allowed)},
      {"quitting_allowed", form::boolean, true, false, boolean(&config::quitting_allowed)},
      {"focused_time_allowed", form::boolean, true, false, boolean(&config::focused_time_allowed)},
      {"goto_dashboard_allowed", form::boolean, true, false, boolean(&config::goto_dashboard_allowed)},
      {"log_idle_enabled", form::boolean, false, true, boolean(&config::log_idle_enabled)},
      {"firefox_level", form::integer, 1, 3, integer(&config::firefox_level)},
      {"first_grabber_enabled", form::boolean, true, false, boolean(&config::first_grabber_enabled)},
      {"paused_until", form::time, second_before_frozen, "2027-Mar-01 08:00:00", time(&config::paused_until)},
      {"logging_schedule_override_until", form::time, second_before_frozen, "2027-Mar-02 09:15:30",
       time(&config::logging_schedule_override_until)},
      {"last_update_check", form::time, "Invalid Time", "2026-Jul-01 12:00:00", time(&config::last_update_check)},
      {"last_successful_send", form::time, "Invalid Time", "2026-Jan-05 10:00:00", time(&config::last_successful_send)},
      {"backup_log", form::boolean, false, true, boolean(&config::backup_log)},
      {"ui_sounds_on", form::boolean, false, true, boolean(&config::ui_sounds_on)},
      {"assistant_always_on_top", form::boolean, false, true, boolean(&config::assistant_always_on_top)},
      {"focus_end_notify", form::boolean, false, true, boolean(&config::focus_end_notify)},
      {"strict_focus", form::boolean, false, true, boolean(&config::strict_focus)},
      {"strict_focus_upload", form::integer, -1, 1, integer(&config::strict_focus_upload)},
      {"primary_click_opens_menu", form::boolean, false, true, boolean(&config::primary_click_opens_menu)},
      {"last_version_launched", form::text, "", "3.4.2.5", text(&config::last_version_launched)},
      {"whitelist", form::list, nullptr, json::array({"a.test", "b.test/path"}), list(&config::whitelist)},
      {"idle_activities", form::list, nullptr, json::array({"zoom"}), list(&config::idle_activities), saved::never},
      {"mirrored_accounts", form::accounts, nullptr,
       json::array({{{"url", "mirror.test"}, {"account_key", "mirror-key-3e1"}}}), accounts(), saved::always, true},
  };
  return rows;
}

bool has_stored_form(const json& value, form kind) {
  switch (kind) {
    case form::boolean:
      return value.is_boolean();
    case form::integer:
      return value.is_number_integer();
    case form::list:
    case form::accounts:
      return value.is_array() || value.is_null();  // an empty list is null
    default:
      return value.is_string();
  }
}

// The stored form of a protected value: never the plain text.
bool is_sealed(const json& stored, const json& plain) {
  if (plain.is_array()) {  // mirrored accounts: the keys inside are sealed
    if (!stored.is_array() || stored.size() != plain.size()) return false;
    for (std::size_t i = 0; i < plain.size(); ++i)
      if (stored[i]["url"] != plain[i]["url"] || !is_sealed(stored[i]["account_key"], plain[i]["account_key"]))
        return false;
    return true;
  }
  return stored.is_string() && qv::is_protected_text(stored.get<std::string>()) && stored != plain;
}

class ConfigSettingsTable : public qv_test::config_test {
 protected:
  ConfigSettingsTable() {
    platform::driver::freeze_clock(frozen);
    settings->set_defaults();  // the pauses from the frozen clock
  }

  // A configuration at its defaults that has read the file.
  static std::unique_ptr<config> read_back() {
    auto c = std::make_unique<config>();
    c->set_defaults();
    EXPECT_TRUE(c->load_from_disk(config::file_path()));
    return c;
  }
};

TEST_F(ConfigSettingsTable, EverySettingsKeyKindDefaultAndRoundTrip) {
  const auto& rows = settings_table();

  // The defaults, in memory.
  for (const auto& r : rows) EXPECT_EQ(r.read(*settings), r.default_value) << "default of " << r.key;

  // The defaults, saved: every key the file holds is one of the table's.
  settings->save();
  const json defaults = saved();
  std::set<std::string> keys;
  for (const auto& r : rows) keys.insert(r.key);
  for (const auto& [key, value] : defaults.items()) EXPECT_TRUE(keys.count(key)) << "a key outside the table: " << key;
  for (const auto& r : rows) {
    if (r.when != saved::always) {
      EXPECT_FALSE(defaults.contains(r.key)) << r.key << " is saved at its default";
      continue;
    }
    ASSERT_TRUE(defaults.contains(r.key)) << r.key << " is not saved";
    EXPECT_TRUE(has_stored_form(defaults[r.key], r.kind)) << r.key << ": " << defaults[r.key];
    const json expected = std::string(r.key) == "first_time_running" ? json(false) : r.default_value;
    EXPECT_EQ(defaults[r.key], expected) << r.key;
  }

  // Every row's other value, read from a file's text under the table's key.
  json others = json::object();
  for (const auto& r : rows) others[r.key] = r.other_value;
  qv_test::write_file(config::file_path(), others.dump());
  const auto loaded = read_back();
  for (const auto& r : rows) EXPECT_EQ(r.read(*loaded), r.other_value) << "loading " << r.key;

  // Saved again and read back: what is saved keeps its value, what is never
  // saved comes back at its default.
  loaded->save();
  const json written = saved();
  for (const auto& r : rows) {
    if (r.when == saved::never) {
      EXPECT_FALSE(written.contains(r.key)) << r.key << " is saved";
      continue;
    }
    ASSERT_TRUE(written.contains(r.key)) << r.key << " is not saved";
    EXPECT_TRUE(has_stored_form(written[r.key], r.kind)) << r.key << ": " << written[r.key];
    if (r.protected_at_rest)
      EXPECT_TRUE(is_sealed(written[r.key], r.other_value)) << r.key << " is stored plain: " << written[r.key];
    else
      EXPECT_EQ(written[r.key], r.other_value) << r.key;
  }
  const auto again = read_back();
  for (const auto& r : rows)
    EXPECT_EQ(r.read(*again), r.when == saved::never ? r.default_value : r.other_value) << "round trip of " << r.key;
}

}  // namespace

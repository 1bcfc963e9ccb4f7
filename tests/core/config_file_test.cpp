#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config_fixture.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "platform/driver.h"

namespace {

using qv_test::log_contains;
using qv_test::log_lines;
using qv_test::read_file;
using qv_test::write_file;

class ConfigFile : public qv_test::config_test {
 protected:
  static std::string base_path() { return platform::driver::root() + "/Program Files/Quorvel/base_config.json"; }
  static void write_config(const std::string& text) { write_file(config::file_path(), text); }
  // The first log line holding the text, from its level on.
  static std::string line_with(const std::string& text) {
    for (const auto& line : log_lines())
      if (line.find(text) != std::string::npos) return line.substr(line.find(':'));
    return {};
  }
  static bool log_has_line_ending(const std::string& tail) {
    for (const auto& line : log_lines())
      if (line.ends_with(tail)) return true;
    return false;
  }
};

TEST_F(ConfigFile, FreshStartWithoutFilesGivesTheDefaultsAndWritesTheFile) {
  config fresh;
  fresh.initialise();
  EXPECT_TRUE(std::filesystem::is_regular_file(config::file_path()));
  EXPECT_TRUE(log_contains("[config:load_from_disk] Unable to open configuration file for reading - using defaults"));
  EXPECT_TRUE(fresh.first_time_running.get());  // the file says false; the member stays
  EXPECT_FALSE(saved()["first_time_running"].get<bool>());
  const auto file = saved();
  EXPECT_EQ(file["ux"], "qvx");
  EXPECT_EQ(file["feature_channel"], "stable");
  EXPECT_EQ(file["scan_interval"], "00:00:01");
  EXPECT_EQ(file["focus_session_default_length"], "00:25:00");
  EXPECT_EQ(file["pull_initial_interval"], "00:00:30");
  EXPECT_EQ(file["logging_scheduled_stop_hour"], "24:00:00");
  EXPECT_EQ(file["logging_scheduled_start_hour"], "00:00:00");
  EXPECT_EQ(file["last_update_check"], "Invalid Time");
  EXPECT_EQ(file["idle_activity_max_away"], 14'400);
  EXPECT_EQ(file["debug_log_level"], 2);
  EXPECT_EQ(file["strict_focus_upload"], -1);
  EXPECT_TRUE(file["whitelist"].is_null());
  EXPECT_TRUE(file["mirrored_accounts"].is_null());
  for (const char* absent : {"ssl_enabled", "idle_activities", "enterprise_team_key", "corporate_network_workaround",
                             "enterprise_flag_for_uninstall"})
    EXPECT_FALSE(file.contains(absent)) << absent;
}

TEST_F(ConfigFile, FirstRunAppliesTheBaseFileOnlyOnce) {
  write_file(base_path(), R"({"url": "base.test", "account_key": "base-key", "idle_time_start": 120})");
  config first;
  first.initialise();
  EXPECT_EQ(first.url.get(), "base.test");
  EXPECT_EQ(first.account_key.get(), "base-key");
  EXPECT_EQ(first.idle_time_start.get(), 120);
  first.save();
  EXPECT_EQ(saved_text().find("base-key"), std::string::npos);  // protected from now on

  write_file(base_path(), R"({"url": "changed.test"})");
  config second;
  second.initialise();
  EXPECT_EQ(second.url.get(), "base.test");  // from quorveld.json; the base file is not read again
  EXPECT_FALSE(second.first_time_running.get());
}

TEST_F(ConfigFile, DamagedFileGivesDefaultsTheStatusAndBothLinesThenTheBaseFile) {
  config damaged;
  damaged.set_defaults();
  damaged.idle_time_start.set(999);
  write_config(R"({"url": "x.test", "account_key": "SECRET-KEY-TEXT)");
  write_file(base_path(), R"({"idle_time_start": 42})");
  set_log_level(LOG_ERRORS | LOG_DEBUG_STATEMENTS);
  damaged.initialise();
  // The reset says that the damaged file was kept.
  EXPECT_EQ(damaged.status_message.get(),
            "Error reading configuration - resetting to default. The damaged file was kept as quorveld.json.damaged.");
  EXPECT_EQ(damaged.status_message.get(), get_text_for_key("status_message_corrupt_config_kept"));
  EXPECT_EQ(damaged.status_error.get(), 1);
  EXPECT_EQ(damaged.url.get(), "quorvel.app");
  EXPECT_EQ(damaged.idle_time_start.get(), 42);  // then the base file
  EXPECT_EQ(
      line_with("Caught std::exception"),
      ":18:[config:load_from_json_on_disk] Caught std::exception loading config: json parse error 101 at byte 50");
  EXPECT_TRUE(log_has_line_ending(
      ":2:[config:load_from_json_on_disk] Error reading configuration file - resetting to default configuration"));
  // Nothing read from the file reaches the log.
  EXPECT_FALSE(log_contains("SECRET"));
  // The damaged file stays until the next save.
  EXPECT_EQ(read_file(config::file_path()), R"({"url": "x.test", "account_key": "SECRET-KEY-TEXT)");
}

TEST_F(ConfigFile, DamagedFormsAllResetToDefaults) {
  for (const char* text : {"", "{", "not json", "{\"a\": tru}", "{\"a\": \"\xff\"}", "\xEF\xBB"}) {
    settings->url.set("before.test");
    settings->status_error.set(0);
    write_config(text);
    EXPECT_FALSE(settings->load_from_disk(config::file_path())) << text;
    EXPECT_EQ(settings->url.get(), "quorvel.app") << text;
    EXPECT_EQ(settings->status_error.get(), 1) << text;
  }
}

TEST_F(ConfigFile, TooDeepADocumentIsDamagedNotFatal) {
  write_config(std::string(5000, '[') + std::string(5000, ']'));
  EXPECT_FALSE(settings->load_from_disk(config::file_path()));
  EXPECT_EQ(settings->status_error.get(), 1);
}

TEST_F(ConfigFile, NullOrArrayFilesChangeNothingAndCount) {
  for (const char* text : {"null", "[1, 2, 3]", "  {\"scan_interval\": \"00:00:05\"} trailing text"}) {
    settings->status_error.set(0);
    write_config(text);
    EXPECT_TRUE(settings->load_from_disk(config::file_path())) << text;
    EXPECT_EQ(settings->status_error.get(), 0);
  }
  EXPECT_EQ(settings->scan_interval.get(), qv::seconds(5));
}

TEST_F(ConfigFile, MissingFileSavesTheCurrentSettings) {
  settings->url.set("current.test");
  EXPECT_FALSE(settings->load_from_disk(data_directory() + "/elsewhere.json"));
  EXPECT_EQ(saved()["url"], "current.test");  // quorveld.json, whichever path was asked
  EXPECT_TRUE(log_contains("Unable to open configuration file for reading - using defaults"));
}

TEST_F(ConfigFile, FileThatExistsButCannotBeOpenedIsNotOverwritten) {
  // A link to itself exists but never opens, even for root.
  std::filesystem::create_directories(data_directory());
  std::filesystem::create_symlink("quorveld.json", config::file_path());
  config fresh;
  fresh.initialise();  // neither the file nor a missing base file may save
  EXPECT_TRUE(std::filesystem::is_symlink(config::file_path()));
  EXPECT_TRUE(log_contains("Unable to open configuration file for reading - using defaults"));
}

TEST_F(ConfigFile, DataFolderAndFileAreOwnerOnly) {
  settings->save();
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(data_directory()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(config::file_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A damaged file may still hold the keys: before the reset's next save
// writes over it, it is kept beside it, owner-only, one copy (the last).
TEST_F(ConfigFile, ADamagedFileIsKeptBesideItBeforeTheResetsSaveWritesOverIt) {
  namespace fs = std::filesystem;
  const std::string copy = config::file_path() + ".damaged";
  const std::string forms[] = {R"({"account_key": "enc:AQID", "data_key": "enc:BA)", "garbage \x01\x02 text", "",
                               std::string(64, '\0')};
  for (const std::string& text : forms) {
    SCOPED_TRACE(testing::PrintToString(text));
    write_config(text);
    settings->status_error.set(0);
    EXPECT_FALSE(settings->load_from_disk(config::file_path()));
    EXPECT_EQ(settings->status_message.get(), get_text_for_key("status_message_corrupt_config_kept"));
    EXPECT_EQ(settings->status_error.get(), 1);
    settings->save();
    EXPECT_EQ(read_file(copy), text);
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read_file(config::file_path()), text);  // the defaults now
  }
  EXPECT_TRUE(log_has_line_ending(":2:[config:load_from_disk] Kept the damaged configuration file as " + copy));
  std::size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(data_directory()))
    if (entry.path().filename().string().starts_with("quorveld.json.damaged")) ++copies;
  EXPECT_EQ(copies, 1u);
  // The base file is no configuration file: never kept.
  write_file(base_path(), "{");
  fs::remove(copy);
  settings->load_from_disk(base_path());
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(ConfigFile, AFolderInTheFilesPlaceFailsEachSaveWithoutLeavingATemporaryFile) {
  namespace fs = std::filesystem;
  fs::create_directories(config::file_path());
  for (int i = 0; i < 3; ++i) settings->save();
  EXPECT_TRUE(fs::is_directory(config::file_path()));
  EXPECT_FALSE(fs::exists(config::file_path() + ".tmp"));
}

}  // namespace

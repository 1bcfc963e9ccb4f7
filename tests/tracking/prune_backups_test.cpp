#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/config.h"
#include "core/paths.h"
#include "core/utf.h"
#include "platform/driver.h"
#include "platform/file_paths.h"
#include "support/sandbox.h"
#include "tracking/logger.h"

namespace {

namespace fs = std::filesystem;
using platform::driver::file_time;

const file_time now_at{std::chrono::seconds(1'772'355'600)};

class PruneBackups : public qv_test::sandboxed_test {
 protected:
  PruneBackups() {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_SERVICE | LOG_NETWORK);
    platform::driver::freeze_clock(now_at);
  }

  // A backup (file or folder) last written `age` before the frozen now.
  static std::string backup(const std::string& name, std::chrono::seconds age, bool folder = false) {
    const std::string path = activities_backup_directory() + "/" + name;
    const fs::path native = platform::native_path(util::utf8_to_wide(path));
    if (folder)
      fs::create_directories(native);
    else
      qv_test::write_file(native.string(), "x");
    fs::last_write_time(native, std::chrono::file_clock::from_sys(now_at - age));
    return path;
  }
  static bool present(const std::string& path) { return fs::exists(platform::native_path(util::utf8_to_wide(path))); }

  qv::activities_manager manager;
};

TEST_F(PruneBackups, DeletesOnlyBackupsPastSevenDays) {
  struct row {
    const char* name;
    std::chrono::seconds age;
    bool kept;
  };
  const row rows[] = {
      {"new.qvg", std::chrono::seconds(0), true},
      {"almost.qvc", std::chrono::seconds(604'799), true},
      {"seven-days.qvg", std::chrono::seconds(604'800), true},
      {"one-second-more.qvg", std::chrono::seconds(604'801), false},
      {"one-second-more.qvc", std::chrono::seconds(604'801), false},
      {"month.qvc", std::chrono::hours(24 * 30), false},
      {"capitals.QVG", std::chrono::hours(24 * 30), true},
      {"other.txt", std::chrono::hours(24 * 30), true},
      {"half.qvg.tmp", std::chrono::hours(24 * 30), true},
  };
  std::vector<std::string> paths;
  for (const auto& r : rows) paths.push_back(backup(r.name, r.age));
  const std::string folder = backup("folder.qvg", std::chrono::hours(24 * 30), true);

  logger::prune_backups(manager);

  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(present(paths[i]), rows[i].kept) << rows[i].name;
  EXPECT_TRUE(present(folder));
  EXPECT_TRUE(qv_test::log_contains("[logger::prune_backups]" + paths[3] + "  is older than 7 days, deleting"));
  EXPECT_EQ(manager.last_prune(), qv::now());
}

TEST_F(PruneBackups, RunsAtMostOnceAnHour) {
  logger::prune_backups(manager);  // the first call always prunes
  const std::string old = backup("old.qvg", std::chrono::hours(24 * 8));
  platform::driver::advance_clock(std::chrono::seconds(3'599));
  logger::prune_backups(manager);
  EXPECT_TRUE(present(old));
  EXPECT_TRUE(
      qv_test::log_contains("[logger::prune_backups] It has been less than 1 hours since last prune, waiting."));

  platform::driver::advance_clock(std::chrono::seconds(1));
  logger::prune_backups(manager);
  EXPECT_FALSE(present(old));
}

TEST_F(PruneBackups, ClockSetBackWaits) {
  logger::prune_backups(manager);
  const std::string old = backup("old.qvg", std::chrono::hours(24 * 8));
  platform::driver::advance_clock(-std::chrono::hours(48));
  logger::prune_backups(manager);
  EXPECT_TRUE(present(old));
}

TEST_F(PruneBackups, UnreadableFolderThrowsAndStillCountsAsAPrune) {
  fs::remove_all(platform::native_path(util::utf8_to_wide(activities_backup_directory())));
  qv_test::write_file(data_directory() + "/activities_backup", "not a folder");
  try {
    logger::prune_backups(manager);
    FAIL() << "no error";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("directory_iterator::directory_iterator"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(manager.last_prune(), qv::now());
  EXPECT_NO_THROW(logger::prune_backups(manager));  // within the hour: waits
}

}  // namespace

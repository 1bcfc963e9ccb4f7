#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "core/config.h"
#include "core/paths.h"
#include "platform/driver.h"
#include "support/sandbox.h"

namespace {

using namespace std::chrono;
using qv_test::read_file;

class DebugLog : public qv_test::sandboxed_test {
 protected:
  // 2026-12-24 17:02:52 UTC; the sandbox's zone is UTC.
  void freeze_christmas_eve() { platform::driver::freeze_clock(sys_days{2026y / 12 / 24} + 17h + 2min + 52s); }
};

TEST_F(DebugLog, LineIsStampLevelAndMessageEndedByOneLineFeed) {
  freeze_christmas_eve();
  debug_log::init();
  debug_log::write("[test::line] hello", LOG_ERRORS);
  debug_log::write("[test::line] two\r\nlines", LOG_ERRORS | LOG_NETWORK);
  EXPECT_EQ(read_file(debug_log_file_path()),
            "20261224T170252:2:[test::line] hello\n"
            "20261224T170252:130:[test::line] two\r\nlines\n");
}

TEST_F(DebugLog, StampFollowsTheLocalZone) {
  platform::driver::set_time_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  freeze_christmas_eve();
  debug_log::write("x", LOG_ALWAYS);
  EXPECT_EQ(read_file(debug_log_file_path()), "20261224T180252:1:x\n");
}

TEST_F(DebugLog, LevelFilter) {
  struct row {
    log_level setting, level;
    bool written;
  };
  const row rows[] = {
      {LOG_ERRORS, LOG_USER_INTERFACE, false},
      {LOG_ERRORS, LOG_USER_INTERFACE | LOG_ERRORS, true},
      {0, LOG_ALWAYS, true},
      {0, LOG_ERRORS, false},
      {LOG_NETWORK, LOG_ERRORS | LOG_NETWORK, true},
      {0xFFFFFFFF & ~LOG_USER_4, LOG_USER_4, false},
      {LOG_USER_4, LOG_USER_4, true},
  };
  debug_log::init();
  for (const auto& r : rows) {
    config::instance().debug_log_level.set(r.setting);
    debug_log::truncate();
    debug_log::write("probe", r.level);
    EXPECT_EQ(read_file(debug_log_file_path()).empty(), !r.written)
        << "setting " << r.setting << " level " << r.level;
  }
}

TEST_F(DebugLog, FirstRunCreatesTheFolderAndTheFirstLineStartsTheFile) {
  ASSERT_FALSE(std::filesystem::exists(data_directory()));
  debug_log::init();
  EXPECT_TRUE(std::filesystem::is_directory(data_directory() + "/log"));
  debug_log::write("first", LOG_ERRORS);
  auto lines = qv_test::log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(":2:first"));
}

TEST_F(DebugLog, FileBiggerThanTheLimitIsEmptiedBeforeTheFirstWrite) {
  const std::string path = debug_log_file_path();
  for (std::size_t size : {std::size_t{10'485'760}, std::size_t{10'485'761}}) {
    debug_log::shutdown();
    qv_test::write_file(path, std::string(size, 'x'));
    debug_log::init();
    debug_log::write("after", LOG_ERRORS);
    const auto contents = read_file(path);
    if (size == 10'485'760) {
      // Exactly the limit is kept; the line makes the file pass it.
      EXPECT_EQ(contents.size(), size + std::string("19700101T000000:2:after\n").size());
      EXPECT_TRUE(contents.ends_with(":2:after\n"));
    } else {
      EXPECT_EQ(qv_test::log_lines().size(), 1u);
      EXPECT_TRUE(contents.ends_with(":2:after\n"));
      EXPECT_LT(contents.size(), 100u);
    }
  }
}

TEST_F(DebugLog, ReadAllAndTruncate) {
  debug_log::init();
  EXPECT_EQ(debug_log::read_all(), "");
  debug_log::write("one", LOG_ERRORS);
  debug_log::write("two", LOG_ERRORS);
  EXPECT_EQ(debug_log::read_all(), read_file(debug_log_file_path()));
  EXPECT_EQ(qv_test::lines_of(debug_log::read_all()).size(), 2u);
  debug_log::truncate();
  EXPECT_EQ(debug_log::read_all(), "");
  debug_log::write("three", LOG_ERRORS);
  EXPECT_TRUE(debug_log::read_all().ends_with(":2:three\n"));
}

TEST_F(DebugLog, RemoveSentKeepsWhatCameLater) {
  debug_log::init();
  debug_log::write("sent", LOG_ERRORS);
  const std::string sent = debug_log::read_all();
  debug_log::write("later", LOG_ERRORS);
  debug_log::remove_sent(sent);
  EXPECT_EQ(qv_test::lines_of(debug_log::read_all()).size(), 1u);
  EXPECT_TRUE(debug_log::read_all().ends_with(":2:later\n"));
  debug_log::write("appended", LOG_ERRORS);
  EXPECT_EQ(qv_test::lines_of(debug_log::read_all()).size(), 2u);

  // Emptied in between: everything there is newer than what was sent.
  const std::string before = debug_log::read_all();
  debug_log::truncate();
  debug_log::write("after emptying", LOG_ERRORS);
  debug_log::remove_sent(before);
  EXPECT_TRUE(debug_log::read_all().ends_with(":2:after emptying\n"));
  EXPECT_EQ(qv_test::lines_of(debug_log::read_all()).size(), 1u);
}

TEST_F(DebugLog, ConcurrentWritersKeepLinesWhole) {
  debug_log::init();
  constexpr int threads = 8, per_thread = 400;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < per_thread; ++i)
        debug_log::write("[writer] " + std::to_string(t) + "-" + std::to_string(i) + std::string(64, 'a' + t),
                         LOG_ERRORS);
    });
  for (auto& w : writers) w.join();
  std::set<std::string> seen;
  for (const auto& line : qv_test::log_lines()) {
    auto body = line.substr(line.find(":2:") + 3);
    ASSERT_TRUE(body.starts_with("[writer] ")) << line;
    seen.insert(body);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * per_thread));
}

TEST_F(DebugLog, StampThatCannotBeFormedIsEmptyAndLogsNothing) {
  // Past the last second the runtime converts to local time.
  platform::driver::freeze_clock(sys_days{3002y / 1 / 1});
  debug_log::write("late", LOG_ERRORS);
  EXPECT_EQ(read_file(debug_log_file_path()), ":2:late\n");
}

TEST_F(DebugLog, WritesBeforeInitAndAfterShutdownAreNotLost) {
  debug_log::write("before", LOG_ERRORS);  // a write before init opens the log
  debug_log::shutdown();
  debug_log::write("after", LOG_ERRORS);
  debug_log::init();
  debug_log::write("again", LOG_ERRORS);
  auto lines = qv_test::log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("before"));
  EXPECT_TRUE(lines[1].ends_with("after"));
  EXPECT_TRUE(lines[2].ends_with("again"));
}

}  // namespace

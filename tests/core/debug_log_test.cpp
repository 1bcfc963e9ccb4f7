#include "core/debug_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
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

// A static object of this file whose destructor logs, as the daemon's does:
// it is destroyed after the process's other static objects were made, so
// after those of the core library, when the process ends.
struct logs_when_destroyed {
  bool armed = false;
  ~logs_when_destroyed() {
    if (armed) debug_log::write("[late] destroyed with the process's static objects", LOG_ERRORS);
  }
} late_logger;

// Lowers a limit of this process (the soft one) while it lives.
class lowered_limit {
 public:
  lowered_limit(int resource, rlim_t soft) : resource_(resource) {
    ::getrlimit(resource_, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(resource_, &lowered), 0);
  }
  ~lowered_limit() { ::setrlimit(resource_, &saved_); }
  lowered_limit(const lowered_limit&) = delete;
  lowered_limit& operator=(const lowered_limit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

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
            "20261224T170252:130:[test::line] two\\r\\nlines\n");
}

TEST_F(DebugLog, ControlCharactersAreEscapedSoOutsideTextCannotForgeALine) {
  struct row {
    std::string message, written;
  };
  using namespace std::string_literals;
  const row rows[] = {
      {"title\r\n19700101T000000:2:[forged] line", "title\\r\\n19700101T000000:2:[forged] line"},
      {"lone\rreturn and lone\nfeed", "lone\\rreturn and lone\\nfeed"},
      {"\ttabs stay\t", "\ttabs stay\t"},
      {"escape \x1b[31mred\x1b[0m", "escape \\u001b[31mred\\u001b[0m"},
      {"zero \0 byte"s, "zero \\u0000 byte"},
      {"bell\a del\x7f vt\v ff\f", "bell\\u0007 del\\u007f vt\\u000b ff\\u000c"},
      {"next line \xC2\x85 and separators \xE2\x80\xA8 \xE2\x80\xA9",
       "next line \\u0085 and separators \\u2028 \\u2029"},
      // Text that merely looks alike stays.
      {"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 C:\\Users\\n", "caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 C:\\Users\\n"},
      {"cut short \xE2\x80", "cut short \xE2\x80"},
      {"\xC2", "\xC2"},
      // Line ends at the very end of a message are the writer's own.
      {"banner\r\n\r\n", "banner\r\n\r\n"},
      {"ends in a feed\n", "ends in a feed\n"},
      {"inner\nthen end\n", "inner\\nthen end\n"},
  };
  freeze_christmas_eve();
  debug_log::init();
  for (const auto& r : rows) {
    debug_log::truncate();
    debug_log::write(r.message, LOG_ERRORS);
    EXPECT_EQ(read_file(debug_log_file_path()), "20261224T170252:2:" + r.written + "\n") << r.written;
  }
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
    EXPECT_EQ(read_file(debug_log_file_path()).empty(), !r.written) << "setting " << r.setting << " level " << r.level;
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

// A real failure: writing past the file-size limit (EFBIG) after part of the
// line went out.
TEST_F(DebugLog, FailedWriteLeavesTheFileAsItWasAndTheNextWriteAppends) {
  const std::string path = debug_log_file_path();
  debug_log::init();
  debug_log::write("one", LOG_ERRORS);
  debug_log::write("two", LOG_ERRORS);
  const std::string before = read_file(path);
  {
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    lowered_limit small_files(RLIMIT_FSIZE, before.size() + 8);  // part of the next line fits
    debug_log::write("[test] " + std::string(200, 'x'), LOG_ERRORS);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(read_file(path), before);
  debug_log::write("three", LOG_ERRORS);
  const std::string after = read_file(path);
  EXPECT_TRUE(after.starts_with(before)) << after;
  ASSERT_EQ(qv_test::lines_of(after).size(), 3u) << after;
  EXPECT_TRUE(after.ends_with(":2:three\n"));
}

// A real failure: no file descriptor left (EMFILE) when the log opens again.
TEST_F(DebugLog, FailedOpenNeverEmptiesTheFile) {
  const std::string path = debug_log_file_path();
  debug_log::init();
  debug_log::write("one", LOG_ERRORS);
  const std::string before = read_file(path);
  debug_log::shutdown();  // the next write opens the file again
  {
    lowered_limit no_files(RLIMIT_NOFILE, 0);
    debug_log::write("lost", LOG_ERRORS);
    debug_log::write("lost too", LOG_ERRORS);
  }
  EXPECT_EQ(read_file(path), before);
  debug_log::write("two", LOG_ERRORS);
  const auto lines = qv_test::log_lines();
  ASSERT_EQ(lines.size(), 2u) << read_file(path);
  EXPECT_TRUE(lines[0].ends_with(":2:one"));
  EXPECT_TRUE(lines[1].ends_with(":2:two"));
}

// The configuration and the log outlive the static objects of every file that
// logs: a destructor that runs at the end of the process still writes its
// line (and, under the address sanitizer, reads no freed memory).
TEST_F(DebugLog, DestructorOfAStaticObjectStillLogsAtTheEndOfTheProcess) {
  debug_log::init();
  debug_log::write("[test] before the end", LOG_ERRORS);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    late_logger.armed = true;
    std::exit(0);  // runs the static destructors
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto lines = qv_test::log_lines();
  ASSERT_EQ(lines.size(), 2u) << read_file(debug_log_file_path());
  EXPECT_TRUE(lines[1].ends_with(":2:[late] destroyed with the process's static objects"));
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

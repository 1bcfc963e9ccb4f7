#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "core/config.h"
#include "core/paths.h"
#include "platform/driver.h"
#include "support/gzip.h"
#include "support/sandbox.h"
#include "tracking/detail/activity_file_writer.h"
#include "tracking/detail/uuid.h"
#include "tracking/logger.h"

namespace {

namespace fs = std::filesystem;

std::string line(int n) {
  return "app" + std::to_string(n) + ",1.0,,title " + std::to_string(n) +
         ",https://example.com/,2026-03-01 09:00:00,2026-03-01 09:00:05,,,,,\r\n";
}

const std::regex file_name(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.qv[gc])");

class ActivityFiles : public qv_test::sandboxed_test {
 protected:
  ActivityFiles() { config::instance().debug_log_level.set(LOG_ERRORS | LOG_WARNINGS | LOG_SERVICE); }

  // Every entry of the activities folder, by name.
  static std::vector<std::string> files() {
    std::vector<std::string> names;
    const fs::path folder = activities_directory();
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The text of an activity file, unpacked when it is gzip.
  static std::string text_of(const std::string& name) {
    const std::string bytes = qv_test::read_file(activities_directory() + "/" + name);
    return name.ends_with(".qvg") ? qv_test::gunzip(bytes) : bytes;
  }
  static std::string all_text() {
    std::string text;
    for (const auto& name : files()) text += text_of(name);
    return text;
  }
  // Takes the activities folder's place with a file, so nothing can be written there.
  static void block_activities_folder() {
    fs::remove_all(activities_directory());
    qv_test::write_file(data_directory() + "/activities", "not a folder");
  }
  static void unblock_activities_folder() { fs::remove(data_directory() + "/activities"); }

  qv::activities_manager manager;
};

TEST_F(ActivityFiles, EmptyBufferWritesNothing) {
  logger::write_current_log_to_disk(manager);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(
      qv_test::log_contains("[logger:write_current_log_to_disk] Current activity log size is 0. No logs to write."));
}

TEST_F(ActivityFiles, BufferBecomesOneGzipFileOfItsLinesInOrder) {
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    logger::log(manager, line(i));
    expected += line(i);
  }
  logger::write_current_log_to_disk(manager);
  EXPECT_EQ(manager.size(), 0u);
  const auto names = files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], file_name)) << names[0];
  EXPECT_TRUE(names[0].ends_with(".qvg"));
  EXPECT_EQ(text_of(names[0]), expected);
  const std::string uuid = names[0].substr(0, 36);
  EXPECT_TRUE(qv_test::log_contains("[logger::write_csv_string_to_qv_activities_file] Generated UUID: " + uuid));
  EXPECT_TRUE(qv_test::log_contains("[logger::write_csv_string_to_qv_activities_file] Activity Filename: " + names[0]));
  EXPECT_TRUE(qv_test::log_contains(
      "[logger::write_csv_string_to_qv_activities_file] Activity Path: " + activities_directory() + "/" + names[0]));
}

TEST_F(ActivityFiles, TextTooShortForGzipIsWrittenPlain) {
  manager.append("a");
  logger::write_current_log_to_disk(manager);
  const auto names = files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], file_name)) << names[0];
  EXPECT_TRUE(names[0].ends_with(".qvc"));
  EXPECT_EQ(qv_test::read_file(activities_directory() + "/" + names[0]), "a");
}

TEST_F(ActivityFiles, WriteOutsInTheSameSecondGetTheirOwnFiles) {
  platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(1'772'355'600)));
  for (int i = 0; i < 2; ++i) {
    logger::log(manager, line(i));
    logger::write_current_log_to_disk(manager);
  }
  const auto names = files();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ((std::set<std::string>{text_of(names[0]), text_of(names[1])}), (std::set<std::string>{line(0), line(1)}));
}

TEST_F(ActivityFiles, ManyWriteOutsEachGiveOneWholeGzipFileOfTheirLines) {
  // The writing thread keeps its compressor from one write-out to the next.
  std::set<std::string> texts;
  for (int out = 0; out < 40; ++out) {
    std::string text;
    for (int n = 0; n <= out * 11; ++n) {
      manager.append(line(out * 1000 + n));
      text += line(out * 1000 + n);
    }
    ASSERT_TRUE(logger::write_current_log_to_disk(manager));
    texts.insert(text);
  }
  std::set<std::string> read_back;
  for (const auto& name : files()) {
    EXPECT_TRUE(name.ends_with(".qvg")) << name;
    read_back.insert(text_of(name));  // a test failure unless exactly one whole member
  }
  EXPECT_EQ(read_back, texts);
}

TEST_F(ActivityFiles, TenThousandthLineWritesTheWholeBuffer) {
  std::string expected;
  for (int i = 0; i < 9'999; ++i) {
    logger::log(manager, line(i));
    expected += line(i);
  }
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(manager.size(), 9'999u);
  logger::log(manager, line(9'999));
  expected += line(9'999);
  EXPECT_EQ(manager.size(), 0u);
  const auto names = files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(text_of(names[0]), expected);
  EXPECT_TRUE(qv_test::log_contains("[logger:log] calling write_currenT_log_to_disk because current_log is full."));
}

TEST_F(ActivityFiles, FailedWriteKeepsTheLinesInOrder) {
  logger::log(manager, line(0));
  logger::log(manager, line(1));
  block_activities_folder();
  logger::write_current_log_to_disk(manager);
  EXPECT_EQ(manager.size(), 2u);
  EXPECT_TRUE(
      qv_test::log_contains("[logger::write_csv_string_to_qv_activities_file] Failed to write the activity file"));
  EXPECT_TRUE(qv_test::log_contains("[logger:write_current_log_to_disk] The activity file was not written, 2 lines"));

  logger::log(manager, line(2));
  unblock_activities_folder();
  logger::write_current_log_to_disk(manager);
  EXPECT_EQ(manager.size(), 0u);
  ASSERT_EQ(files().size(), 1u);
  EXPECT_EQ(all_text(), line(0) + line(1) + line(2));
}

TEST_F(ActivityFiles, FullBufferThatCannotBeWrittenLosesNothing) {
  block_activities_folder();
  for (int i = 0; i < 10'001; ++i) logger::log(manager, line(i));
  EXPECT_EQ(manager.size(), 10'001u);
  unblock_activities_folder();
  logger::log(manager, line(10'001));
  EXPECT_EQ(manager.size(), 0u);
  std::string expected;
  for (int i = 0; i <= 10'001; ++i) expected += line(i);
  EXPECT_EQ(all_text(), expected);
}

TEST_F(ActivityFiles, ExistingFileIsNeverOverwritten) {
  const std::string taken = "00000000-0000-4000-8000-000000000001";
  const std::string half_written = "00000000-0000-4000-8000-000000000002";
  const std::string fresh = "00000000-0000-4000-8000-000000000003";
  qv_test::write_file(activities_directory() + "/" + taken + ".qvg", "older file");
  qv_test::write_file(activities_directory() + "/" + half_written + ".qvg.tmp", "someone's temporary");
  std::vector<std::string> names{taken, half_written, fresh};
  std::size_t next = 0;
  const std::string text = line(0) + line(1);
  ASSERT_TRUE(qv::detail::write_activity_file(text, [&] { return names.at(next++); }));
  EXPECT_EQ(qv_test::read_file(activities_directory() + "/" + taken + ".qvg"), "older file");
  EXPECT_EQ(qv_test::read_file(activities_directory() + "/" + half_written + ".qvg.tmp"), "someone's temporary");
  EXPECT_EQ(text_of(fresh + ".qvg"), text);
  EXPECT_EQ(files().size(), 3u);

  // Only names that are taken: no file is written, the caller keeps the text.
  EXPECT_FALSE(qv::detail::write_activity_file(text, [&] { return taken; }));
  EXPECT_EQ(qv_test::read_file(activities_directory() + "/" + taken + ".qvg"), "older file");
  EXPECT_EQ(files().size(), 3u);
}

TEST_F(ActivityFiles, UuidsAreRandomVersionFour) {
  const std::regex form(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
  std::set<std::string> seen;
  std::set<char> variant_digits;
  for (int i = 0; i < 2'000; ++i) {
    const std::string uuid = qv::detail::random_uuid();
    ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
    variant_digits.insert(uuid[19]);
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 2'000u);
  EXPECT_EQ(variant_digits, (std::set<char>{'8', '9', 'a', 'b'}));
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(qv::detail::uuid_text(bytes), "00112233-4455-6677-8899-aabbccddeeff");
  bytes.fill(0x0A);
  EXPECT_EQ(qv::detail::uuid_text(bytes), "0a0a0a0a-0a0a-0a0a-0a0a-0a0a0a0a0a0a");
}

TEST_F(ActivityFiles, ConcurrentAppendsAndWriteOutsKeepEveryLineOnce) {
  constexpr int total = 25'000;
  std::atomic<bool> done{false};
  std::thread scanner([&] {
    for (int i = 0; i < total; ++i) logger::log(manager, line(i));
    done = true;
  });
  std::thread pusher([&] {
    while (!done) logger::write_current_log_to_disk(manager);
  });
  scanner.join();
  pusher.join();
  logger::write_current_log_to_disk(manager);
  EXPECT_EQ(manager.size(), 0u);
  for (const auto& name : files()) EXPECT_TRUE(std::regex_match(name, file_name)) << name;
  const auto lines = qv_test::lines_of(all_text());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(total));
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), static_cast<std::size_t>(total));
}

}  // namespace

namespace {

// Write-outs the process did not live to finish: the files they left under
// a temporary name, and what a new start makes of them.
TEST_F(ActivityFiles, UnfinishedWriteOutsAreFinishedWhenWholeAndRemovedWhenCutOff) {
  ASSERT_TRUE(logger::write_csv_string_to_qv_activities_file(line(0) + line(1)));
  const std::string gzip_name = files().at(0);
  const std::string folder = activities_directory() + "/";
  const std::string whole_gzip = qv_test::read_file(folder + gzip_name);
  fs::remove(folder + gzip_name);
  const std::string whole_plain = line(2);

  struct left_behind {
    std::string name;
    std::string bytes;
    bool finished;
  };
  const std::vector<left_behind> cases = {
      {"11111111-1111-4111-8111-111111111111.qvg", whole_gzip, true},
      {"22222222-2222-4222-8222-222222222222.qvg", whole_gzip.substr(0, whole_gzip.size() - 5), false},
      {"33333333-3333-4333-8333-333333333333.qvg", whole_gzip.substr(0, 12), false},
      {"44444444-4444-4444-8444-444444444444.qvg", whole_gzip + "junk", false},
      {"55555555-5555-4555-8555-555555555555.qvg", "", false},
      {"66666666-6666-4666-8666-666666666666.qvc", whole_plain, true},
      {"77777777-7777-4777-8777-777777777777.qvc", whole_plain.substr(0, 20), false},
  };
  for (const auto& c : cases) qv_test::write_file(folder + c.name + ".tmp", c.bytes);
  // Not ours: left as they are.
  qv_test::write_file(folder + "notes.txt.tmp", "x");

  logger::recover_unfinished_activity_files();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(fs::exists(folder + c.name + ".tmp"));
    EXPECT_EQ(fs::exists(folder + c.name), c.finished);
    if (c.finished) {
      EXPECT_EQ(qv_test::read_file(folder + c.name), c.bytes);
    }
  }
  EXPECT_TRUE(fs::exists(folder + "notes.txt.tmp"));
  EXPECT_EQ(text_of(cases[0].name), line(0) + line(1));
  EXPECT_TRUE(qv_test::log_contains("Finished a whole file"));
  EXPECT_TRUE(qv_test::log_contains("Removed a cut-off file"));
}

TEST_F(ActivityFiles, UnfinishedWriteOutWhoseNameIsTakenIsKept) {
  const std::string path = activities_directory() + "/88888888-8888-4888-8888-888888888888.qvc";
  qv_test::write_file(path, line(0));
  qv_test::write_file(path + ".tmp", line(1));
  logger::recover_unfinished_activity_files();
  EXPECT_EQ(qv_test::read_file(path), line(0));
  EXPECT_EQ(qv_test::read_file(path + ".tmp"), line(1));
}

}  // namespace

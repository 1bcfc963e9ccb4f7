// The running daemon against a failing disk: the activities folder full or
// read-only (a small filesystem mounted there, when the test runs as root).
// Through each fault the daemon keeps running and keeps every line; once the
// fault ends every line is sent, each once.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "network/transfer_settings.h"
#include "support/gzip.h"
#include "tracking/detail/running_daemon_fixture.h"
#include "tracking/logger.h"

namespace {

using namespace std::chrono_literals;
using qv_fake::operation;
using qv_fake::reply;
using qv_fake::tls_mode;

using qv_test::eventually;

std::size_t finished_files(const std::string& folder) {
  std::size_t n = 0;
  for (const std::string& path : qv::filesystem::list_directory(folder))
    if (path.ends_with(".qvg") || path.ends_with(".qvc")) ++n;
  return n;
}

std::size_t log_count(const std::string& text) {
  std::size_t n = 0;
  for (const std::string& line : qv_test::log_lines()) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

std::string unwritten_status() { return get_text_for_key("status_error_activity_file_not_written"); }

bool sent_status() { return config::instance().status_message.get().rfind("Successfully sent data at", 0) == 0; }

class DaemonFaults : public qv_test::running_daemon_test {
 protected:
  DaemonFaults() : running_daemon_test("data-4c2e81") {
    config::instance().backup_log.set(false);
    auto& limits = network::transfer_settings::instance();
    limits.total_timeout_ms.set(600);
    limits.connect_timeout_ms.set(300);
    limits.probe_timeout_ms.set(300);
  }

  // The user works in a window for a while; the entry before it ends.
  void work_in(const std::string& title) {
    show_until_taken(static_cast<DWORD>(3000 + titles.size() % 20), "notepad.exe", title);
    titles.push_back(title);
  }

  static std::string text_of(const std::string& name, const std::string& bytes) {
    return name.ends_with(".qvg") ? qv_test::gunzip(bytes) : bytes;
  }
  // The titles in the finished files now in the activities folder.
  void note_on_disk() {
    for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
      if (path.ends_with(".qvg") || path.ends_with(".qvc")) {
        const std::string text = text_of(path, qv_test::read_file(path));
        for (const std::string& title : titles)
          if (occurrences(text, "," + title + ",") > 0) on_disk.insert(title);
      }
  }
  // A file is sent again until it is accepted, so the last request for a
  // name is the one that counted. Every line that reached a file (seen on
  // disk or in any request) is in what was accepted, once; no line twice.
  void expect_each_sent_once() const {
    std::map<std::string, std::string> accepted;
    std::string tried;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file"); r.violations.empty() && file && file->file_name) {
        accepted[*file->file_name] = text_of(*file->file_name, file->value);
        tried += accepted[*file->file_name];
      }
    std::string all;
    for (const auto& [name, text] : accepted) all += text;
    for (const std::string& title : titles) {
      const std::string field = "," + title + ",";
      const bool reached_a_file = on_disk.contains(title) || occurrences(tried, field) > 0;
      EXPECT_EQ(occurrences(all, field), reached_a_file ? 1u : 0u) << title;
    }
  }

  std::vector<std::string> titles;
  std::set<std::string> on_disk;
};

// A small filesystem over the activities folder, unmounted at the end.
class small_filesystem {
 public:
  explicit small_filesystem(std::string folder) : folder_(std::move(folder)) {
    mounted_ = ::mount("qv-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~small_filesystem() {
    if (mounted_ && ::umount(folder_.c_str()) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  small_filesystem(const small_filesystem&) = delete;
  small_filesystem& operator=(const small_filesystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  bool read_only(bool on) {
    return ::mount("qv-test", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0),
                   "size=64k,mode=0700") == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(DaemonFaults, FullOrReadOnlyActivitiesFolderLosesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
  const std::string activities = activities_directory();
  small_filesystem disk(activities);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a filesystem here: " << disk.error();
  const std::string write_failed = "Failed to write the activity file";

  start();
  work_in("Before the disk fills - Notepad");
  work_in("Still room - Notepad");
  ASSERT_TRUE(eventually([&] { return finished_files(activities) == 0 && sent_status(); }));

  // Full: a filler takes every block.
  {
    const std::string filler = activities + "/filler.bin";
    std::FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
    }
    std::fclose(file);
    const std::size_t failures = log_count(write_failed);
    work_in("While the disk is full - Notepad");
    work_in("Still full - Notepad");
    ASSERT_TRUE(eventually([&] { return log_count(write_failed) >= failures + 2; }));
    EXPECT_TRUE(daemon->is_running());
    EXPECT_TRUE(eventually([] { return config::instance().status_message.get() == unwritten_status(); }));
    EXPECT_EQ(config::instance().status_error.get(), 1);
    std::remove(filler.c_str());
  }
  ASSERT_TRUE(eventually([&] { return finished_files(activities) == 0 && sent_status(); }));

  // Read-only.
  ASSERT_TRUE(disk.read_only(true));
  const std::size_t failures = log_count(write_failed);
  work_in("While the folder is read-only - Notepad");
  work_in("Still read-only - Notepad");
  ASSERT_TRUE(eventually([&] { return log_count(write_failed) >= failures + 2; }));
  EXPECT_TRUE(daemon->is_running());
  EXPECT_TRUE(eventually([] { return config::instance().status_message.get() == unwritten_status(); }));
  ASSERT_TRUE(disk.read_only(false));

  work_in("Writable again - Notepad");
  ASSERT_TRUE(eventually([&] {
    std::string all;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file")) all += qv_test::gunzip(file->value);
    return all.find(",Still read-only - Notepad,") != std::string::npos;
  }));
  ASSERT_TRUE(eventually([&] { return finished_files(activities) == 0; }));
  daemon->stop();
  expect_each_sent_once();
}

// A passing fault must not end uploading for the rest of the run: with the
// activities folder unreadable for a while (a symlink loop in its place,
// which stops root too), failed passes wait between them and show in the
// status; once it is readable again, the same run sends what waited.
TEST_F(DaemonFaults, AnActivitiesFolderUnreadableForAWhileDelaysUploadsAndEndsNothing) {
  const std::string activities = activities_directory();
  const std::string away = activities + ".away";
  const std::string failed_pass = "[daemon:continuous_pushing] Caught std::exception: ";

  start();
  work_in("Before the fault - Notepad");
  work_in("Still fine - Notepad");
  ASSERT_TRUE(eventually([&] { return finished_files(activities) == 0 && sent_status(); }));

  std::filesystem::rename(activities, away);
  std::filesystem::create_directory_symlink(activities, activities);  // a loop
  work_in("During the fault - Notepad");
  // More failed passes than the eleven in a row that used to end the thread.
  ASSERT_TRUE(eventually([&] { return log_count(failed_pass) >= 12; }));
  EXPECT_EQ(log_count("Error count too high, stopping thread."), 0u);
  EXPECT_TRUE(daemon->is_running());
  // The failure's own text, as the pass logged it.
  std::string logged;
  for (const std::string& line : qv_test::log_lines())
    if (const auto at = line.find(failed_pass); at != std::string::npos) logged = line.substr(at + failed_pass.size());
  EXPECT_TRUE(eventually([&] { return config::instance().status_message.get() == logged; }));
  EXPECT_EQ(config::instance().status_error.get(), 1);  // the buffer could not be written either

  std::filesystem::remove(activities);
  std::filesystem::rename(away, activities);
  work_in("After the fault - Notepad");
  ASSERT_TRUE(eventually([&] {
    std::string all;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file")) all += qv_test::gunzip(file->value);
    return all.find(",During the fault - Notepad,") != std::string::npos;
  }));
  ASSERT_TRUE(eventually([&] { return finished_files(activities) == 0 && sent_status(); }));
  daemon->stop();
  expect_each_sent_once();
}

// Quit waits for the request under way, not for every waiting file: with
// sixteen files and a service that never answers, the pass ends at the
// first file after the stop, and every file stays for the next run.
TEST_F(DaemonFaults, StoppingDuringAnUploadPassWaitsForAtMostTheUploadUnderWay) {
  const std::string activities = activities_directory();
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(logger::write_csv_string_to_qv_activities_file("notepad,,,Waiting " + std::to_string(i) +
                                                               ",,2026-03-02 08:00:00,2026-03-02 08:01:00,,,,,\r\n"));
  fake.set_standing(operation::upload_activity_log, reply::silent());
  auto& limits = network::transfer_settings::instance();
  limits.total_timeout_ms.set(2'000);

  start();
  ASSERT_TRUE(eventually([&] { return fake.request_count(operation::upload_activity_log) >= 2; }));
  const std::size_t at_stop = fake.request_count(operation::upload_activity_log);
  daemon->stop();
  EXPECT_LE(fake.request_count(operation::upload_activity_log), at_stop + 1);
  EXPECT_TRUE(qv_test::log_contains("[pusher:shove] Stopping; the remaining files are sent at the next start"));
  EXPECT_EQ(finished_files(activities), 16u);
}

}  // namespace

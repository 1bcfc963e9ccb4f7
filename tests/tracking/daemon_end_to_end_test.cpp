// The whole road on the real daemon: focus changes on the stand-in's desktop
// become activity lines, the pushing thread writes them as .qvg files and
// uploads them to the HTTPS fake, and a sent file is moved to the backups or
// deleted. While the service fails (500, a reset, a time-out) the files stay
// where they are; once it answers again every one of them is sent. Nothing is
// lost and no file is put away before the service accepted it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
#include "network/transfer_settings.h"
#include "support/gzip.h"
#include "tracking/detail/running_daemon_fixture.h"

namespace {

using namespace std::chrono_literals;
using qv_fake::operation;
using qv_fake::reply;

using qv_test::eventually;

// The activity files in a folder, by name.
std::set<std::string> qvg_files(const std::string& folder) {
  std::set<std::string> names;
  for (const std::string& path : qv::filesystem::list_directory(folder))
    if (path.ends_with(".qvg")) names.insert(path.substr(path.rfind('/') + 1));
  return names;
}

class DaemonEndToEnd : public qv_test::running_daemon_test {
 protected:
  DaemonEndToEnd() : running_daemon_test("data-91e0") {
    auto& limits = network::transfer_settings::instance();
    limits.total_timeout_ms.set(3'000);  // a sanitizer build under load needs room for its handshakes
    limits.connect_timeout_ms.set(1'500);
    limits.probe_timeout_ms.set(300);
  }

  void work_in(DWORD pid, const std::string& image, const std::string& title) {
    show_until_taken(pid, image, title);
    finished.push_back(pending);
    pending = title;
  }

  // What the service accepted: per uploaded file name, its lines (the last
  // request for a name counts; the fake answered it with the standing reply
  // of that moment).
  std::map<std::string, std::string> uploads() const {
    std::map<std::string, std::string> files;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file"); file && file->file_name)
        files[*file->file_name] = qv_test::gunzip(file->value);
    return files;
  }
  std::string uploaded_lines() const {
    std::string all;
    for (const auto& [name, text] : uploads()) all += text;
    return all;
  }
  // Every finished entry's title exactly once in what was kept or uploaded:
  // work_in waited until the scanner took each window, so each has its line.
  void expect_each_finished_once(const std::string& all_lines) const {
    for (const std::string& title : finished) {
      if (title.empty()) continue;
      EXPECT_EQ(occurrences(all_lines, "," + title + ","), 1u) << title;
    }
  }

  std::vector<std::string> finished;
  std::string pending;
};

TEST_F(DaemonEndToEnd, FocusChangesAreUploadedAndBackedUpAndFailuresLoseNothing) {
  config::instance().backup_log.set(true);
  const std::string activities = activities_directory();
  const std::string backups = activities_backup_directory();
  start();

  // The service answers.
  work_in(1001, "notepad.exe", "Plan A - Notepad");
  work_in(1002, "EXCEL.EXE", "Budget - Excel");
  work_in(1001, "notepad.exe", "Plan B - Notepad");
  ASSERT_TRUE(eventually([&] { return uploaded_lines().find(",Budget - Excel,") != std::string::npos; }));
  ASSERT_TRUE(eventually([&] { return qvg_files(activities).empty(); }));
  const std::set<std::string> accepted_first = qvg_files(backups);
  for (const auto& [name, text] : uploads()) EXPECT_TRUE(accepted_first.contains(name)) << name;

  // The service fails, three ways in turn: each file stays where it is.
  const std::vector<std::pair<const char*, reply>> failures = {
      {"500", reply::json(500, "{}")}, {"reset", reply::reset()}, {"time-out", reply::silent()}};
  const std::vector<std::string> apps = {"Solitaire.exe", "mspaint.exe", "calc.exe"};
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(failures[i].first);
    fake.set_standing(operation::upload_activity_log, failures[i].second);
    const std::size_t tried = fake.request_count(operation::upload_activity_log);
    work_in(2000 + static_cast<DWORD>(i), apps[i], std::string("Failing ") + failures[i].first);
    work_in(1001, "notepad.exe", std::string("Between ") + failures[i].first);
    // Two more passes tried (and failed) to send what is waiting.
    ASSERT_TRUE(eventually([&] { return fake.request_count(operation::upload_activity_log) >= tried + 2; }));
    EXPECT_EQ(qvg_files(backups), accepted_first);  // nothing put away without the service's yes
    EXPECT_FALSE(qvg_files(activities).empty());
  }
  const std::set<std::string> waiting = qvg_files(activities);

  // It answers again: everything waiting is sent and put away.
  fake.clear_standing(operation::upload_activity_log);
  fake.clear_records();
  ASSERT_TRUE(eventually([&] {
    return qvg_files(activities).empty() && qvg_files(backups).size() >= accepted_first.size() + waiting.size();
  }));
  daemon->stop();
  const auto resent = uploads();
  for (const std::string& name : waiting) {
    EXPECT_TRUE(resent.contains(name)) << name;
    EXPECT_TRUE(qvg_files(backups).contains(name)) << name;
  }

  std::string kept;
  for (const std::string& name : qvg_files(backups)) kept += qv_test::gunzip(qv_test::read_file(backups + "/" + name));
  expect_each_finished_once(kept);
  EXPECT_NE(kept.find("notepad,"), std::string::npos);
  EXPECT_NE(kept.find("EXCEL,"), std::string::npos);
  EXPECT_TRUE(fake.violations().empty());
}

TEST_F(DaemonEndToEnd, WithoutBackupsASentFileIsDeleted) {
  config::instance().backup_log.set(false);
  const std::string activities = activities_directory();
  const std::string backups = activities_backup_directory();
  start();

  work_in(1001, "notepad.exe", "Notes - Notepad");
  work_in(1002, "EXCEL.EXE", "Sheet - Excel");
  work_in(1003, "WINWORD.EXE", "Letter - Word");
  ASSERT_TRUE(eventually([&] { return uploaded_lines().find(",Sheet - Excel,") != std::string::npos; }));
  ASSERT_TRUE(eventually([&] { return qvg_files(activities).empty(); }));
  daemon->stop();
  expect_each_finished_once(uploaded_lines());
  EXPECT_TRUE(qvg_files(backups).empty());
  EXPECT_TRUE(fake.violations().empty());
}

}  // namespace

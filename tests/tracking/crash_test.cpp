// The daemon killed with SIGKILL at random moments (a fixed seed) while it
// writes activity files, saves its configuration and uploads: a child process
// (quorvel_crash_child) runs it against a scripted desktop and the fake
// service of this test, under this test's root, and is killed again and again.
// After every kill the disk holds a configuration file that parses with its
// keys and only whole activity files, no line in two files, and nothing was
// uploaded that differs from the file it came from; a last run sends every
// line that reached a finished file, each once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/file_contents.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "support/child_process.h"
#include "support/gzip.h"
#include "support/service_fixture.h"
#include "tracking/detail/websocket_port_lock.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qv_fake::operation;
using qv_fake::reply;

constexpr int kills = 40;
constexpr unsigned seed = 20'261'231;

bool is_activity_file(const std::string& name) { return name.ends_with(".qvg") || name.ends_with(".qvc"); }
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class CrashTest : public qv_test::service_test {
 protected:
  CrashTest() {
    qv_test::note_secret("acct-crash-5d21c7");
    qv_test::note_secret("data-crash-77ab0e");
  }

  std::vector<std::string> arguments(int run, const char* mode) const {
    return {QV_CRASH_CHILD, box.root(), fake.host(), fake.probe_url(), std::to_string(run), mode};
  }

  // The window titles in a finished file's text; a failure when the text is
  // not whole (a gzip member cut short, a last line without its end).
  std::vector<std::string> titles_in(const std::string& name, const std::string& bytes) {
    const std::string text = name.ends_with(".qvg") ? qv_test::gunzip(bytes) : bytes;
    EXPECT_TRUE(text.empty() || text.back() == '\n') << name << " ends in the middle of a line";
    static const std::regex title("crash-r[0-9]+-w[0-9]+ - Notepad");
    std::vector<std::string> titles;
    for (const std::string& line : qv_test::lines_of(text))
      for (std::sregex_iterator at(line.begin(), line.end(), title), end; at != end; ++at) titles.push_back(at->str());
    return titles;
  }

  // A line belongs to one file for ever.
  void seen(const std::string& title, const std::string& file) {
    const auto [at, fresh] = line_file.emplace(title, file);
    if (!fresh && at->second != file) ADD_FAILURE() << title << " is in " << at->second << " and in " << file;
  }

  // What a fresh run finds after a kill.
  void check_disk() {
    const std::string configuration = qv_test::read_file(data_directory() + "/quorveld.json");
    const auto document = nlohmann::json::parse(configuration, nullptr, false);
    ASSERT_TRUE(document.is_object()) << "the configuration file does not parse: " << configuration.substr(0, 200);
    for (const char* key : {"account_key", "data_key", "url", "push_interval", "backup_log", "last_update_check"})
      EXPECT_TRUE(document.contains(key)) << key;
    EXPECT_EQ(document.value("url", ""), fake.host());

    for (const std::string& folder : {activities_directory(), activities_backup_directory()})
      for (const std::string& path : qv::filesystem::list_directory(folder)) {
        const std::string name = name_of(path);
        if (!is_activity_file(name)) continue;
        const std::string bytes = qv_test::read_file(path);
        const auto [at, fresh] = file_bytes.emplace(name, bytes);
        if (!fresh) {
          EXPECT_EQ(at->second, bytes) << name << " changed after it was finished";
        }
        for (const std::string& title : titles_in(name, bytes)) seen(title, name);
      }
  }

  // Every upload is a whole file as it lies on disk.
  void check_uploads() {
    const auto uploads = fake.requests(operation::upload_activity_log);
    for (std::size_t i = checked_uploads; i < uploads.size(); ++i) {
      // A request the kill cut short is refused by the fake; only whole ones
      // count as sent.
      if (!uploads[i].violations.empty()) {
        ++cut_short;
        continue;
      }
      const auto* file = uploads[i].field("file");
      ASSERT_TRUE(file && file->file_name);
      const std::string& name = *file->file_name;
      EXPECT_TRUE(is_activity_file(name)) << name;
      const auto [at, fresh] = file_bytes.emplace(name, file->value);
      if (!fresh) {
        EXPECT_EQ(at->second, file->value) << name << " was uploaded other than it lies on disk";
      }
      for (const std::string& title : titles_in(name, file->value)) seen(title, name);
      uploaded.insert(name);
    }
    checked_uploads = uploads.size();
  }

  qv_test::websocket_port_lock ports;
  std::map<std::string, std::string> line_file;   // title -> the one file that holds it
  std::map<std::string, std::string> file_bytes;  // finished file -> its bytes
  std::set<std::string> uploaded;
  std::size_t checked_uploads = 0;
  std::size_t cut_short = 0;
};

TEST_F(CrashTest, KilledDaemonLosesNoLineThatReachedDiskAndUploadsOnlyWholeFiles) {
  std::mt19937 random(seed);
  int started = 0;
  for (int run = 0; run < kills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Answered at once, slowly (so that kills land in the middle of uploads)
    // or refused.
    switch (random() % 4) {
      case 0:
        fake.set_standing(operation::upload_activity_log, reply::json(500, "{}"));
        break;
      case 1:
        fake.set_standing(operation::upload_activity_log,
                          reply::json(200, R"({"c":[0,""]})").after(std::chrono::milliseconds(20 + random() % 150)));
        break;
      default:
        fake.clear_standing(operation::upload_activity_log);
    }
    const auto lifetime = std::chrono::milliseconds(random() % 400);
    {
      qv_test::child_process daemon(arguments(run, "work"));
      if (daemon.printed("started")) ++started;
      std::this_thread::sleep_for(lifetime);
      daemon.kill();
      const int status = daemon.wait_status();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own: " << status;
    }
    check_disk();
    check_uploads();
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(started, kills);

  // Write-outs that died before their rename, one whole and one cut off: the
  // last run's start finishes the first (and sends it) and removes the other.
  const std::string whole_title = "crash-r" + std::to_string(kills) + "-w900000 - Notepad";
  const std::string cut_title = "crash-r" + std::to_string(kills) + "-w900001 - Notepad";
  {
    const auto gzip = [](const std::string& text) {
      std::size_t size = text.size() * 2 + 64;
      std::string bytes(size, '\0');
      EXPECT_TRUE(util::compress_string_gzip(text, reinterpret_cast<unsigned char*>(bytes.data()), size));
      bytes.resize(size);
      return bytes;
    };
    const auto line = [](const std::string& title) {
      return "notepad.exe,1.0,," + title + ",,2027-01-01 09:00:00,2027-01-01 09:00:10,,,,,\r\n";
    };
    const std::string folder = activities_directory() + "/";
    qv_test::write_file(folder + "0a0a0a0a-0a0a-4a0a-8a0a-0a0a0a0a0a0a.qvg.tmp", gzip(line(whole_title)));
    const std::string cut = gzip(line(cut_title));
    qv_test::write_file(folder + "0b0b0b0b-0b0b-4b0b-8b0b-0b0b0b0b0b0b.qvg.tmp", cut.substr(0, cut.size() / 2));
  }

  // A last run with the service answering sends what is left and stops.
  fake.clear_standing(operation::upload_activity_log);
  const std::size_t before_last_run = fake.requests().size();
  {
    qv_test::child_process daemon(arguments(kills, "drain"));
    ASSERT_TRUE(daemon.printed("started"));
    const int status = daemon.wait_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  check_disk();
  check_uploads();

  // Work happened and reached the disk; every line that did was sent, in the
  // one file that holds it, and that file was put away.
  EXPECT_GT(line_file.size(), static_cast<std::size_t>(kills));
  std::set<std::string> backed_up;
  for (const std::string& path : qv::filesystem::list_directory(activities_backup_directory()))
    backed_up.insert(name_of(path));
  for (const auto& [title, file] : line_file) {
    EXPECT_TRUE(uploaded.contains(file)) << title << " in " << file << " was never sent";
    EXPECT_TRUE(backed_up.contains(file)) << file;
  }
  // Requests the kills cut short are refused; those of the last run are whole.
  const auto requests = fake.requests();
  for (std::size_t i = before_last_run; i < requests.size(); ++i)
    for (const std::string& violation : requests[i].violations) ADD_FAILURE() << violation;
  EXPECT_TRUE(line_file.contains(whole_title));
  EXPECT_FALSE(line_file.contains(cut_title));
  // A write-out a kill cut short is finished or removed by the next start.
  for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
    EXPECT_FALSE(path.ends_with(".tmp")) << path;
  std::printf("%d kills: %zu lines in %zu files, all sent; %zu uploads cut short\n", kills, line_file.size(),
              file_bytes.size(), cut_short);
}

}  // namespace

#include "support/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "platform/driver.h"

namespace qv_test {

namespace {

// The process-wide configuration loads (and may save and log) when it is
// created. It is created once, under a throwaway root whose file makes it
// write and log nothing, so every sandbox starts without a configuration
// file and without a debug log.
void create_quiet_configuration(const std::string& scratch_root) {
  static std::once_flag once;
  std::call_once(once, [&] {
    write_file(scratch_root + "/AppData/Local/QuorvelData/quorveld.json",
               R"({"debug_log_level":0,"first_time_running":false})");
    platform::driver::set_root(scratch_root);
    config::instance();
    std::error_code ec;
    std::filesystem::remove_all(scratch_root, ec);
  });
}

std::vector<std::string>& noted_secrets() {
  static std::vector<std::string> secrets;
  return secrets;
}

// Shorter texts turn up in logs by chance.
constexpr std::size_t shortest_secret = 6;

// No credential used by a test may reach the debug log.
void sweep_secrets() {
  config& settings = config::instance();
  std::vector<std::string> secrets = noted_secrets();
  noted_secrets().clear();
  for (auto* credential : {&settings.account_key, &settings.data_key, &settings.enterprise_team_key,
                           &settings.proxy_username, &settings.proxy_password_hash})
    secrets.push_back(credential->get());
  for (const auto& mirror : settings.mirrored_accounts.get()) secrets.push_back(mirror.account_key);
  const std::string log = read_file(debug_log_file_path());
  for (const auto& secret : secrets)
    if (secret.size() >= shortest_secret && log.find(secret) != std::string::npos)
      ADD_FAILURE() << "a credential reached the debug log: " << secret;
}

}  // namespace

void note_secret(const std::string& text) { noted_secrets().push_back(text); }

sandbox::sandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a sandbox folder");
  root_ = pattern;
  create_quiet_configuration(root_ + "/.config-bootstrap");
  debug_log::shutdown();
  platform::driver::reset_calls();
  platform::driver::unfreeze_clock();
  platform::driver::unfreeze_tick_count();
  platform::driver::set_root(root_);
  platform::driver::reset_desktop();
  platform::driver::set_time_zone("UTC0");
  config::instance().debug_log_level.set(LOG_ERRORS);
}

sandbox::~sandbox() {
  sweep_secrets();
  // Quiet again, as before the first sandbox: the process-wide objects that
  // outlive the test (the interface object, the daemon) log from their
  // destructors at exit, which would make the removed folder again.
  config::instance().debug_log_level.set(0);
  debug_log::shutdown();
  platform::driver::reset_calls();
  platform::driver::reset_desktop();
  platform::driver::unfreeze_clock();
  platform::driver::unfreeze_tick_count();
  std::error_code ec;
  std::filesystem::remove_all(platform::driver::named_objects_folder(), ec);
  std::filesystem::remove_all(root_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace qv_test

#include "core/paths.h"

namespace qv_test {

std::vector<std::string> log_lines() { return lines_of(read_file(debug_log_file_path())); }

bool log_contains(const std::string& text) {
  for (const auto& line : log_lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool logged(log_level level, const std::string& message, std::size_t since) {
  const std::string tail = ":" + std::to_string(level) + ":" + message;
  const std::vector<std::string> lines = log_lines();
  for (std::size_t i = since; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

}  // namespace qv_test

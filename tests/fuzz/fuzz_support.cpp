#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/log_level.h"
#include "platform/driver.h"

namespace qv_fuzz {
namespace {

std::string sandbox_root;

void remove_sandbox() {
  debug_log::shutdown();
  std::error_code ec;
  if (!sandbox_root.empty()) std::filesystem::remove_all(sandbox_root, ec);
}

}  // namespace

void setup() {
  if (!sandbox_root.empty()) return;
  // In memory where the system has it: targets that write files (the
  // configuration's save and reload) spend most of an input on the disk.
  std::error_code ec;
  const std::filesystem::path shared_memory = "/dev/shm";
  const bool in_memory = std::filesystem::is_directory(shared_memory, ec) && ::access("/dev/shm", W_OK) == 0;
  std::string pattern =
      ((in_memory ? shared_memory : std::filesystem::temp_directory_path()) / "qv-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("cannot create a sandbox folder");
  sandbox_root = pattern;
  std::atexit(remove_sandbox);
  platform::driver::set_root(sandbox_root);
  platform::driver::set_time_zone("UTC0");
  write_file(sandbox_root + "/AppData/Local/QuorvelData/quorveld.json",
             R"({"debug_log_level":0,"first_time_running":false})");
  config& settings = config::instance();
  const char* log = std::getenv("QV_FUZZ_LOG");
  settings.debug_log_level.set(log && *log == '1' ? static_cast<log_level>(~LOG_ALWAYS) : 0);
}

const std::string& root() { return sandbox_root; }

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) fail("cannot write " + path);
}

void fail(const std::string& reason) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", reason.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv_fuzz

/*
 * Keeps the sandbox root and three maps keyed by call name: preset answers, pending failures and
 * hooks. The driver functions at the end fill the maps, and the detail functions read them when a
 * simulated call asks. A call that goes through injected or take_failure first runs its hook, then
 * looks for a failure to consume. One mutex guards root and maps; it is not recursive, so hooks
 * run with it released.
 */
#include "platform/detail/state.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace platform::detail {
namespace {

struct failure {
  std::int64_t code;
  // Counts down with each failure handed out; the entry is erased when it reaches 0.
  int times;  // < 0: until cleared
  int after;  // calls that still succeed first
};

struct state {
  std::mutex mutex;
  std::optional<std::string> root;
  std::map<std::string, std::wstring, std::less<>> answers;
  std::map<std::string, failure, std::less<>> failures;
  std::map<std::string, std::function<void()>, std::less<>> hooks;
  // Whether any failure or hook is set, kept with the maps under the mutex:
  // most calls of a run have neither, and find that out without the lock.
  std::atomic<bool> any{false};

  // Call with the mutex held after adding or erasing a failure or hook; a stale false would make
  // take_failure skip both maps.
  void changed() { any.store(!failures.empty() || !hooks.empty(), std::memory_order_release); }
};

// Calls made inside a hook run no hooks.
thread_local bool running_hook = false;

void run_hook(std::string_view call);

// Built on first use, so other static initializers can call in here safely at any time.
state& global() {
  static state s;
  return s;
}

// An empty variable counts as unset, so the next choice applies.
std::string default_root() {
  if (const char* env = std::getenv("QV_PLATFORM_ROOT"); env && *env) return env;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.quorvel-platform";
  return "/tmp/quorvel-platform";
}

// "/a//" becomes "/a", while "/" stays as it is.
std::string strip_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string sandbox_root() {
  auto& s = global();
  std::lock_guard lock(s.mutex);
  // The environment is read once, on first use without a root; later changes to it have no effect,
  // but set_root still replaces the value.
  if (!s.root) s.root = strip_trailing_slashes(default_root());
  return *s.root;
}

std::string named_objects_folder() {
  // One folder per root beside the system's temporary files, named by a
  // digest of the root's path: every process of one root meets there.
  const std::string root = sandbox_root();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The first 16 digest bytes give a name of 32 hex digits.
  EVP_Digest(root.data(), root.size(), digest, &length, EVP_sha256(), nullptr);
  std::string name;
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    name += hex;
  }
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // The user id keeps the folders of different users apart. The path is only composed here, not
  // created.
  return (base / ("quorvel-named-objects-" + std::to_string(::getuid())) / name).string();
}

std::wstring to_system_path(const std::string& posix_path) {
  std::wstring units = utf8_to_units(posix_path);
  for (auto& c : units)
    if (c == L'/') c = L'\\';
  return units;
}

// Reading leaves the answer in place, so it serves repeated calls until replaced or reset.
std::optional<std::wstring> answer_for(std::string_view call) {
  auto& s = global();
  std::lock_guard lock(s.mutex);
  if (auto it = s.answers.find(call); it != s.answers.end()) return it->second;
  return std::nullopt;
}

std::optional<std::int64_t> take_failure(std::string_view call) {
  auto& s = global();
  if (!s.any.load(std::memory_order_acquire)) return std::nullopt;
  // Runs before the lock is taken, since the hook may call the driver, and before the lookup, so a
  // failure it sets can hit this same call.
  run_hook(call);
  std::lock_guard lock(s.mutex);
  auto it = s.failures.find(call);
  if (it == s.failures.end()) return std::nullopt;
  // With times 2 and after 1, the first call succeeds, the next two fail and the fourth succeeds
  // again.
  if (it->second.after > 0) {
    --it->second.after;
    return std::nullopt;
  }
  // Copied out first, because the erase below destroys the entry.
  std::int64_t code = it->second.code;
  if (it->second.times > 0 && --it->second.times == 0) {
    s.failures.erase(it);
    s.changed();
  }
  return code;
}

bool injected(std::string_view call) {
  if (auto failure = take_failure(call)) {
    SetLastError(static_cast<DWORD>(*failure));
    return true;
  }
  return false;
}

namespace {

void run_hook(std::string_view call) {
  if (running_hook) return;
  std::function<void()> hook;
  {
    auto& s = global();
    std::lock_guard lock(s.mutex);
    auto it = s.hooks.find(call);
    if (it == s.hooks.end()) return;
    // A copy, so the hook may replace or remove itself while it runs.
    hook = it->second;
  }
  // The destructor clears the flag even when the hook throws; otherwise this thread would run no
  // more hooks.
  struct guard {
    guard() { running_hook = true; }
    ~guard() { running_hook = false; }
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;
  } inside;
  hook();
}

}  // namespace

}  // namespace platform::detail

namespace platform::driver {

void set_root(const std::string& utf8_path) {
  auto& s = detail::global();
  std::lock_guard lock(s.mutex);
  s.root = detail::strip_trailing_slashes(utf8_path);
}

std::string root() { return detail::sandbox_root(); }

std::string named_objects_folder() { return detail::named_objects_folder(); }

void answer(std::string_view call, std::wstring text) {
  auto& s = detail::global();
  std::lock_guard lock(s.mutex);
  s.answers.insert_or_assign(std::string(call), std::move(text));
}

void fail(std::string_view call, std::int64_t code, int times, int after) {
  auto& s = detail::global();
  std::lock_guard lock(s.mutex);
  if (times == 0)
    s.failures.erase(std::string(call));
  else
    s.failures.insert_or_assign(std::string(call), detail::failure{code, times, after});
  s.changed();
}

void clear_failure(std::string_view call) { fail(call, 0, 0); }

// The root is kept; only answers, failures and hooks go.
void reset_calls() {
  auto& s = detail::global();
  std::lock_guard lock(s.mutex);
  s.answers.clear();
  s.failures.clear();
  s.hooks.clear();
  s.changed();
}

void before_call(std::string_view call, std::function<void()> hook) {
  auto& s = detail::global();
  std::lock_guard lock(s.mutex);
  // An empty function removes the hook.
  if (hook)
    s.hooks.insert_or_assign(std::string(call), std::move(hook));
  else
    s.hooks.erase(std::string(call));
  s.changed();
}

}  // namespace platform::driver

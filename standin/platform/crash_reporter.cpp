/*
 * Logs each SDK call by name, with its value as text, in one list that the driver can copy out.
 * The recorder owns the option objects and callers hold bare pointers to them, which end at
 * sentry_options_free, sentry_init or a reset. The setters ignore the options they are given, so a
 * logged value is not tied to an object. One mutex guards the list and the objects.
 */
#include "platform/crash_reporter.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"

struct sentry_options_s {
  int id;
};

namespace {

struct recorder {
  std::mutex mutex;
  std::vector<platform::driver::crash_reporter_call> calls;
  std::vector<std::unique_ptr<sentry_options_s>> options;  // live option objects
  // Not set back by reset_crash_reporter, so ids keep rising across resets.
  int next_id = 0;
};

recorder& state() {
  static recorder r;
  return r;
}

// Takes the mutex itself, and the mutex is not recursive: call this before locking, as
// sentry_options_new does, or the thread deadlocks.
void record(std::string call, std::string value = {}) {
  auto& r = state();
  std::lock_guard lock(r.mutex);
  r.calls.push_back({std::move(call), std::move(value)});
}

// Null is logged as empty text, so the log can't tell a null argument from an empty one.
std::string text_of(const char* text) { return text ? text : ""; }
std::string text_of(const wchar_t* text) { return text ? platform::detail::units_to_utf8(text) : ""; }

// Compares addresses without reading through the pointer, so null or an unknown pointer removes
// nothing.
void release(sentry_options_t* options) {
  auto& r = state();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.options, [&](const auto& o) { return o.get() == options; });
}

}  // namespace

sentry_options_t* sentry_options_new() {
  record("sentry_options_new");
  auto& r = state();
  std::lock_guard lock(r.mutex);
  // Each object has its own allocation, so the returned pointer stays valid when the vector grows.
  // The first id is 1.
  r.options.push_back(std::make_unique<sentry_options_s>(sentry_options_s{++r.next_id}));
  return r.options.back().get();
}

void sentry_options_free(sentry_options_t* options) {
  record("sentry_options_free");
  release(options);
}

void sentry_options_set_dsn(sentry_options_t*, const char* dsn) { record("sentry_options_set_dsn", text_of(dsn)); }

void sentry_options_set_release(sentry_options_t*, const char* value) {
  record("sentry_options_set_release", text_of(value));
}

void sentry_options_set_database_pathw(sentry_options_t*, const wchar_t* path) {
  record("sentry_options_set_database_pathw", text_of(path));
}

void sentry_options_set_handler_pathw(sentry_options_t*, const wchar_t* path) {
  record("sentry_options_set_handler_pathw", text_of(path));
}

void sentry_options_set_auto_session_tracking(sentry_options_t*, int value) {
  record("sentry_options_set_auto_session_tracking", std::to_string(value));
}

void sentry_options_set_debug(sentry_options_t*, int value) {
  record("sentry_options_set_debug", std::to_string(value));
}

void sentry_options_set_system_crash_reporter_enabled(sentry_options_t*, int value) {
  record("sentry_options_set_system_crash_reporter_enabled", std::to_string(value));
}

int sentry_init(sentry_options_t* options) {
  record("sentry_init");
  // Comes before the failure check, so the options are gone whichever result is returned and the
  // caller must not use them again.
  release(options);
  if (auto failure = platform::detail::take_failure("sentry_init")) return static_cast<int>(*failure);
  return 0;
}

void sentry_start_session() { record("sentry_start_session"); }

void sentry_end_session() { record("sentry_end_session"); }

int sentry_close() {
  record("sentry_close");
  // The call is already logged by now, so a failing close shows up in the list too.
  if (auto failure = platform::detail::take_failure("sentry_close")) return static_cast<int>(*failure);
  return 0;
}

namespace platform::detail {

// Also destroys options still held by callers, leaving their pointers dangling.
void reset_crash_reporter() {
  auto& r = state();
  std::lock_guard lock(r.mutex);
  r.calls.clear();
  r.options.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<crash_reporter_call> crash_reporter_calls() {
  auto& r = state();
  std::lock_guard lock(r.mutex);
  return r.calls;
}

}  // namespace platform::driver

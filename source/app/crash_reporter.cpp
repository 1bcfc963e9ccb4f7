// The crash reporter's set-up at start-up.
#include "app/crash_reporter.h"

#include <exception>
#include <string>

#include "core/debug_log.h"
#include "core/deployment.h"
#include "core/paths.h"
#include "core/utf.h"
#include "core/version.h"
#include "core/windows/windows_system.h"
#include "platform/crash_reporter.h"

namespace {

// Reporter result for a set-up that never reached the SDK.
constexpr int not_started = -1;

}  // namespace

int init_crash_reporter() {
  // The folders first: a folder that cannot be found or converted leaves the
  // client without crash reports, and changes nothing else.
  std::wstring database;
  std::wstring handler;
  try {
    database = util::path_to_wide(data_directory() + "/.sentry-native");
    handler = util::path_to_wide(windows_system::get_executable_directory() + "/crashpad_handler.exe");
  } catch (const std::exception& e) {
    debug_log::write(std::string("[init_crash_reporter] No crash reports in this run: ") + e.what(), LOG_ERRORS);
    return not_started;
  }
  sentry_options_t* options = sentry_options_new();
  sentry_options_set_dsn(options, deployment::crash_report_dsn);
  sentry_options_set_release(options, (std::string("Quorvel@") + qv::version).c_str());
  sentry_options_set_database_pathw(options, database.c_str());
  sentry_options_set_handler_pathw(options, handler.c_str());
  sentry_options_set_auto_session_tracking(options, 1);
  sentry_options_set_debug(options, 1);
  sentry_options_set_system_crash_reporter_enabled(options, 1);
  return sentry_init(options);
}

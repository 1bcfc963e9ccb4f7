// The crash reporter's set-up at start-up.
#include "app/crash_reporter.h"

#include <string>

#include "core/deployment.h"
#include "core/paths.h"
#include "core/utf.h"
#include "core/version.h"
#include "core/windows/windows_system.h"
#include "platform/crash_reporter.h"

int init_crash_reporter() {
  sentry_options_t* options = sentry_options_new();
  sentry_options_set_dsn(options, deployment::crash_report_dsn);
  sentry_options_set_release(options, (std::string("Quorvel@") + qv::version).c_str());
  sentry_options_set_database_pathw(options, util::utf8_to_wide(data_directory() + "/.sentry-native").c_str());
  sentry_options_set_handler_pathw(
      options, util::utf8_to_wide(windows_system::get_executable_directory() + "/crashpad_handler.exe").c_str());
  sentry_options_set_auto_session_tracking(options, 1);
  sentry_options_set_debug(options, 1);
  sentry_options_set_system_crash_reporter_enabled(options, 1);
  return sentry_init(options);
}

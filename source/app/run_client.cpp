// qv::run_client: start-up in its order, the message loop, and shutdown.
#include "app/run_client.h"

#include <memory>
#include <string>

#include "app/command_line_links.h"
#include "app/crash_reporter.h"
#include "app/self_test.h"
#include "app/single_instance.h"
#include "core/config.h"
#include "core/debug_log.h"
#include "core/malloc_arenas.h"
#include "core/paths.h"
#include "core/time_point.h"
#include "core/version.h"
#include "core/windows/uri_shared_memory.h"
#include "core/windows/windows_system.h"
#include "network/curl_global.h"
#include "network/sign_in_service.h"
#include "platform/crash_reporter.h"
#include "tracking/focus_manager.h"
#include "tracking/logger.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/quorvel_links.h"
#include "ui/ui.h"
#include "ui/ui_request_handler.h"
#include "ui/windows/link_handoff.h"
#include "ui/windows/platform_ui.h"

namespace qv {
namespace {

// The layers meet here, before anything runs: the Windows shell is the
// interface object, the interface answers what tracking asks, and the
// message loop carries links out as the command line's are.
void wire_the_layers() {
  ui::set_shell_maker(&make_platform_ui);
  install_ui_request_handler();
  install_link_handler(&carry_out_link);
}

// The single instance's run: the session, the block, the interface, the
// daemon and the loop, then everything stopped in order. The loop's result.
int run_single_instance() {
  sentry_start_session();
  debug_log::write("***** Starting Quorvel *****", LOG_ALWAYS);
  debug_log::write("Temp Path: " + windows_system::get_temp_directory(), LOG_ALWAYS);
  debug_log::write("Config Path: " + data_directory(), LOG_ALWAYS);
  create_uri_shared_memory();  // a failure is logged there; no links then

  ui* shell = ui::instance();
  debug_log::write("  Gui Started", LOG_ALWAYS);

  std::shared_ptr<windows_daemon> daemon = windows_daemon::instance();
  config& settings = config::instance();
  settings.app_started_at.set(now());
  daemon->start();
  settings.daemon_started_at.set(now());

  const int code = shell->run_message_loop();

  debug_log::write("  Gui Stopped\n\n", LOG_ALWAYS);
  // Clears the running flag, stops and joins pulling, pushing, scanning.
  daemon->stop();
  // A focus-session task still talking to the service would log and queue
  // into objects that go with the process's statics.
  FocusManager::instance().waitForTasks();
  daemon->release_websocket_server();
  // The activity in front until now, with the rest of the buffer.
  daemon->end_open_entry();
  logger::write_current_log_to_disk(*daemon->activities());
  sentry_end_session();
  daemon.reset();  // the daemon itself lives on until the statics go
  close_uri_shared_memory();
  return code;
}

}  // namespace

int run_client(int count, const char* const* arguments) {
  // Before any thread starts.
  use_one_malloc_arena();
  wire_the_layers();

  debug_log::init();
  init_crash_reporter();  // its result changes nothing
  tests::run_all();       // its first line creates and loads the configuration
  debug_log::write(std::string("***** Attempting to start Quorvel v") + version + "*****", LOG_ALWAYS);

  int code = 0;
  {
    // A sign-in link on the command line calls the service before the daemon
    // exists: libcurl is set up and the sign-in service installed first.
    network::curl_global curl;
    QVCore::Network::API::install_sign_in_service(config::instance());

    if (handle_command_line_uris(count, arguments)) {
      // The link went to the running instance.
    } else if (!claim_single_instance()) {
      debug_log::write("Quorvel is already running, exiting.", LOG_ALWAYS);
    } else {
      code = run_single_instance();
    }
  }
  sentry_close();
  debug_log::write("***** Exiting Quorvel *****\n\n", LOG_ALWAYS);
  // The daemon (its destructor ends libcurl's hold and deletes the scanner
  // with its grabbers) and then the interface object (its window and tray
  // icon) go here rather than with the process's statics: those go in the
  // reverse order of their making, and what the platform layer made on first
  // use during the run would be gone before them.
  windows_daemon::release_instance();
  ui::release_instance();
  return code;
}

}  // namespace qv

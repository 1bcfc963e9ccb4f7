#include "app/run_client.h"

#include <iostream>

#include "core/debug_log.h"
#include "core/malloc_arenas.h"
#include "core/paths.h"
#include "core/version.h"
#include "ui/ui.h"
#include "ui/ui_request_handler.h"
#include "ui/windows/platform_ui.h"

namespace qv {

// Start-up grows with the client; for now it opens the debug log, writes the
// banner and shows where the client keeps its files.
int run_client() {
  // Before any thread starts.
  use_one_malloc_arena();
  ui::set_shell_maker(&make_platform_ui);
  install_ui_request_handler();
  debug_log::init();
  debug_log::write(std::string("[main] Quorvel client ") + version + " starting", LOG_ALWAYS);
  debug_log::write("Config Path: " + data_directory(), LOG_ALWAYS);
  std::cout << "Quorvel client " << version << "\n"
            << "data folder: " << data_directory() << "\n"
            << "debug log:   " << debug_log_file_path() << "\n";
  debug_log::write("[main] Quorvel client stopping", LOG_ALWAYS);
  debug_log::shutdown();
  return 0;
}

}  // namespace qv

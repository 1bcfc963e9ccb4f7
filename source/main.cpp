// The client's entry point. Start-up grows with the client; for now it opens
// the debug log, writes the banner and shows where the client keeps its files.
#include <iostream>

#include "core/debug_log.h"
#include "core/malloc_arenas.h"
#include "core/paths.h"

int main() {
  qv::use_one_malloc_arena();
  debug_log::init();
  debug_log::write("[main] Quorvel client 3.4.2.5 starting", LOG_ALWAYS);
  debug_log::write("Config Path: " + data_directory(), LOG_ALWAYS);
  std::cout << "Quorvel client 3.4.2.5\n"
            << "data folder: " << data_directory() << "\n"
            << "debug log:   " << debug_log_file_path() << "\n";
  debug_log::write("[main] Quorvel client stopping", LOG_ALWAYS);
  debug_log::shutdown();
  return 0;
}

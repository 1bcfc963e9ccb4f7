// Reading the link a second start left in the hand-off block.
#include "ui/windows/link_handoff.h"

#include <atomic>

#include "core/debug_log.h"

namespace qv {
namespace {

std::atomic<link_handler> installed_handler{nullptr};

}  // namespace

void install_link_handler(link_handler handler) { installed_handler.store(handler); }

void link_handoff_reader::check() {
  const std::string link = read_uri_shared_memory();
  if (link.empty()) return;
  if (const link_handler handler = installed_handler.load())
    handler(link);
  else
    debug_log::write("[windows_ui] no link handler is installed; the link was dropped", LOG_ERRORS);
}

}  // namespace qv

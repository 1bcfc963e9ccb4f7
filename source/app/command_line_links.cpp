// The command line's quorvel:// links: hand the first to the running instance, or carry them out.
#include "app/command_line_links.h"

#include <string>

#include "app/single_instance.h"
#include "core/debug_log.h"
#include "core/link_text.h"
#include "core/windows/uri_shared_memory.h"
#include "ui/quorvel_links.h"

namespace {

// Leaves the link for the running instance; it is not waited for. A block
// that cannot be opened loses the link (logged there).
void hand_over(const std::string& link) {
  debug_log::write("Writing to Memory File: " + qv::link_for_log(link), LOG_ERRORS);
  if (open_uri_shared_memory()) write_uri_shared_memory(link);
  close_uri_shared_memory();
}

}  // namespace

bool handle_command_line_uris(int count, const char* const* arguments) {
  bool first_link = true;
  for (int i = 0; i < count; ++i) {
    const std::string argument = arguments[i] ? arguments[i] : "";
    if (!qv::is_quorvel_link(argument)) continue;
    if (first_link) {
      first_link = false;
      if (!qv::claim_single_instance()) {
        hand_over(argument);
        return true;
      }
    }
    debug_log::write("Quorvel launched with URI parameters: " + qv::link_for_log(argument), LOG_ERRORS);
    qv::carry_out_link(argument);
  }
  return false;
}

// The running instance's side of the quorvel:// link hand-off: a second
// start of the client writes its link into the shared block "QuorvelFile"
// (2048 bytes, created by start-up) and ends; the message loop reads the
// block once a second, clears it and carries the link out.
#pragma once

#include <cstddef>
#include <string>

#include "core/windows/uri_shared_memory.h"

namespace qv {

// Carries out a link (the links themselves are start-up's to install).
using link_handler = void (*)(const std::string& link);
// Null: links are logged and dropped.
void install_link_handler(link_handler handler);

// The loop's side: reads the block start-up made (create_uri_shared_memory)
// through the core's reader, whose copy begins with an acquire load of the
// first byte, so a link is taken whole or not at all.
class link_handoff_reader {
 public:
  static constexpr std::size_t block_size = uri_block_size;

  // Takes a link waiting in the block, when the process has one: the block
  // is cleared, the link logged without its query and carried out. An
  // empty block, or none, does nothing and logs nothing.
  void check();
};

}  // namespace qv

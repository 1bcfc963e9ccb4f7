// The running instance's side of the quorvel:// link hand-off: a second
// start of the client writes its link into the shared block "QuorvelFile"
// (2048 bytes, created by start-up) and ends; the message loop reads the
// block once a second, clears it and carries the link out.
#pragma once

#include <cstddef>
#include <string>

#include "core/windows/uri_shared_memory.h"
#include "platform/windows.h"

namespace qv {

// Carries out a link (the links themselves are start-up's to install).
using link_handler = void (*)(const std::string& link);
// Null: links are logged and dropped.
void install_link_handler(link_handler handler);

class link_handoff_reader {
 public:
  static constexpr std::size_t block_size = uri_block_size;

  link_handoff_reader() = default;
  link_handoff_reader(const link_handoff_reader&) = delete;
  link_handoff_reader& operator=(const link_handoff_reader&) = delete;
  ~link_handoff_reader();

  // Takes a link waiting in the block, when the block exists: the block is
  // cleared, the link logged without its query and carried out. An empty
  // block does nothing and logs nothing.
  void check();

 private:
  // Opens the block that start-up created; false while there is none.
  bool open();

  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

}  // namespace qv

// Reading the link a second start left in the hand-off block.
#include "ui/windows/link_handoff.h"

#include <atomic>
#include <cstring>

#include "core/debug_log.h"
#include "core/link_text.h"

namespace qv {
namespace {

std::atomic<link_handler> installed_handler{nullptr};

}  // namespace

void install_link_handler(link_handler handler) { installed_handler.store(handler); }

link_handoff_reader::~link_handoff_reader() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
}

bool link_handoff_reader::open() {
  if (view_) return true;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile");
  if (!mapping) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, block_size);
  if (!view) {
    CloseHandle(mapping);
    return false;
  }
  mapping_ = mapping;
  view_ = view;
  return true;
}

void link_handoff_reader::check() {
  if (!open()) return;
  auto* block = static_cast<char*>(view_);
  const std::string link(link_in_block({block, block_size}));
  if (link.empty()) return;
  debug_log::write("Clearing the Memory Mapped file.", LOG_ERRORS);
  std::memset(block, 0, block_size);
  debug_log::write("Quorvel received URI message: " + link_for_log(link), LOG_ERRORS);
  if (const link_handler handler = installed_handler.load())
    handler(link);
  else
    debug_log::write("[windows_ui] no link handler is installed; the link was dropped", LOG_ERRORS);
}

}  // namespace qv

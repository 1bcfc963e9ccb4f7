#include "ui/windows/link_handoff.h"

#include <atomic>
#include <cstring>

#include "core/debug_log.h"

namespace qv {
namespace {

std::atomic<link_handler> installed_handler{nullptr};

}  // namespace

void install_link_handler(link_handler handler) { installed_handler.store(handler); }

std::string link_without_query(std::string_view link) { return std::string(link.substr(0, link.find('?'))); }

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
  const void* end = std::memchr(block, '\0', block_size);
  const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - block) : block_size;
  if (length == 0) return;
  const std::string link(block, length);
  debug_log::write("Clearing the Memory Mapped file.", LOG_ERRORS);
  std::memset(block, 0, block_size);
  debug_log::write("Quorvel received URI message: " + link_without_query(link), LOG_ERRORS);
  if (const link_handler handler = installed_handler.load())
    handler(link);
  else
    debug_log::write("[windows_ui] no link handler is installed; the link was dropped", LOG_ERRORS);
}

}  // namespace qv

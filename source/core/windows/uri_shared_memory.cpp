// The link hand-off block "QuorvelFile": creating, writing, reading and clearing it.
#include "core/windows/uri_shared_memory.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/debug_log.h"
#include "core/link_text.h"
#include "core/windows/last_error_text.h"
#include "platform/windows.h"

namespace {

constexpr const wchar_t* block_name = L"QuorvelFile";

// The process's open block. The main thread is its only user in the client;
// the lock keeps tests that share it across threads sound.
struct open_block {
  std::mutex mutex;
  HANDLE mapping = nullptr;
  char* view = nullptr;
};

open_block& block() {
  static open_block opened;
  return opened;
}

// `prefix` + the code and text of the call that just failed: read before
// anything else can change the thread's last error.
std::string failure_line(const char* prefix) {
  const DWORD code = GetLastError();
  const std::string text = GetLastErrorAsString();
  return prefix + std::to_string(code) + "   - " + text;
}

// Maps the whole block; closes the mapping when that fails.
bool map_view(open_block& opened, HANDLE mapping) {
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, qv::uri_block_size);
  if (!view) {
    debug_log::write(failure_line("ERROR: Failed to open memory buffer for Memory Mapped file. Error: "), LOG_ERRORS);
    CloseHandle(mapping);
    return false;
  }
  opened.mapping = mapping;
  opened.view = static_cast<char*>(view);
  return true;
}

// The block's first byte tells a reader whether a link is there; it is the
// one byte both processes order their work on.
std::atomic_ref<char> first_byte(char* view) { return std::atomic_ref<char>(*view); }

}  // namespace

namespace qv {

std::string_view link_in_block(std::span<const char> block) {
  if (block.empty()) return {};  // memchr takes no null pointer, even for no bytes
  const void* zero = std::memchr(block.data(), '\0', block.size());
  const std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - block.data()) : block.size();
  return {block.data(), length};
}

}  // namespace qv

bool create_uri_shared_memory() {
  open_block& opened = block();
  std::lock_guard lock(opened.mutex);
  if (opened.view) return true;
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(qv::uri_block_size), block_name);
  if (!mapping) {
    debug_log::write(failure_line("ERROR: Failed to create Memory Mapped File. Error: "), LOG_ERRORS);
    return false;
  }
  if (!map_view(opened, mapping)) return false;
  debug_log::write("Created Quorvel Memory Mapped File.", LOG_ERRORS);
  return true;
}

bool open_uri_shared_memory() {
  open_block& opened = block();
  std::lock_guard lock(opened.mutex);
  if (opened.view) return true;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, block_name);
  if (!mapping) {
    debug_log::write(failure_line("ERROR: Failed to open the Memory Mapped File. Error: "), LOG_ERRORS);
    return false;
  }
  if (!map_view(opened, mapping)) return false;
  debug_log::write("Opened Quorvel Memory Mapped File.", LOG_ERRORS);
  return true;
}

void close_uri_shared_memory() {
  open_block& opened = block();
  std::lock_guard lock(opened.mutex);
  if (opened.view) UnmapViewOfFile(opened.view);
  if (opened.mapping) CloseHandle(opened.mapping);
  opened.view = nullptr;
  opened.mapping = nullptr;
}

bool write_uri_shared_memory(std::string_view link) {
  open_block& opened = block();
  std::lock_guard lock(opened.mutex);
  if (!opened.view) return false;
  if (link.size() > qv::longest_handed_over_link) {
    debug_log::write("ERROR: The link is too long for the Memory Mapped file (" + std::to_string(link.size()) +
                         " bytes, at most " + std::to_string(qv::longest_handed_over_link) + "); not handed over.",
                     LOG_ERRORS);
    return false;
  }
  debug_log::write("Copying the following message to Memory Mapped file: " + qv::link_for_log(link), LOG_ERRORS);
  char* view = opened.view;
  first_byte(view).store('\0', std::memory_order_release);
  if (link.size() > 1) std::memcpy(view + 1, link.data() + 1, link.size() - 1);
  view[link.size()] = '\0';
  if (!link.empty()) first_byte(view).store(link.front(), std::memory_order_release);
  return true;
}

std::string read_uri_shared_memory() {
  open_block& opened = block();
  std::lock_guard lock(opened.mutex);
  if (!opened.view) return {};
  // A copy first: the other process may write while this one reads.
  std::array<char, qv::uri_block_size> copy{};
  copy[0] = first_byte(opened.view).load(std::memory_order_acquire);
  if (copy[0] == '\0') return {};
  std::memcpy(copy.data() + 1, opened.view + 1, copy.size() - 1);
  std::string link(qv::link_in_block(copy));
  debug_log::write("Clearing the Memory Mapped file.", LOG_ERRORS);
  std::memset(opened.view, 0, qv::uri_block_size);
  debug_log::write("Quorvel received URI message: " + qv::link_for_log(link), LOG_ERRORS);
  return link;
}

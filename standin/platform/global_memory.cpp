#include "platform/global_memory.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "platform/detail/global_memory.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

// Fresh memory without GMEM_ZEROINIT: anything but zeros, so that a text
// without its terminating zero shows.
constexpr unsigned char fill_pattern = 0xA5;
// Larger requests fail as an exhausted address space would (and keep the
// sanitizers' allocator from aborting).
constexpr std::size_t largest_block = std::size_t{1} << 32;

struct block {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  bool movable = true;
  bool discarded = false;
  UINT locks = 0;
  bool clipboards = false;
};

struct memory_state {
  std::mutex mutex;
  std::map<HGLOBAL, block> live;
  // Handles that were live once: using one again is the program's fault,
  // not a stray value. Movable handles are never handed out twice.
  std::set<HGLOBAL> freed;
  std::uintptr_t next_movable = 0x10000;
  std::vector<std::string> misuses;
};

memory_state& state() {
  static memory_state s;
  return s;
}

using platform::detail::injected;

// The live block, or null with ERROR_INVALID_HANDLE and, for a handle that
// is not null, the misuse noted. Under the state's mutex.
block* live_block(memory_state& s, HGLOBAL memory, const char* call) {
  if (auto it = s.live.find(memory); it != s.live.end()) return &it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  if (memory)
    s.misuses.push_back(std::string(call) +
                        (s.freed.count(memory) ? " of a handle already freed" : " of an unknown handle"));
  return nullptr;
}

HGLOBAL add_block(memory_state& s, block made) {
  HGLOBAL handle = nullptr;
  if (made.movable) {
    handle = reinterpret_cast<HGLOBAL>(s.next_movable);
    s.next_movable += 8;
  } else {
    handle = made.bytes.get();
    s.freed.erase(handle);  // the heap handed the address out again
  }
  s.live.emplace(handle, std::move(made));
  return handle;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (injected("GlobalAlloc")) return nullptr;
  block made;
  made.movable = (flags & GMEM_MOVEABLE) != 0;
  made.discarded = made.movable && bytes == 0;
  made.size = bytes;
  if (!made.discarded) {
    if (bytes >= largest_block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    made.bytes.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    if (!made.bytes) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::memset(made.bytes.get(), (flags & GMEM_ZEROINIT) ? 0 : fill_pattern, bytes == 0 ? 1 : bytes);
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return add_block(s, std::move(made));
}

LPVOID GlobalLock(HGLOBAL memory) {
  if (injected("GlobalLock")) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  block* b = live_block(s, memory, "GlobalLock");
  if (!b) return nullptr;
  if (b->discarded) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (b->movable) ++b->locks;
  return b->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  if (injected("GlobalUnlock")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  block* b = live_block(s, memory, "GlobalUnlock");
  if (!b) return FALSE;
  if (!b->movable) return TRUE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (injected("GlobalFree")) return memory;
  if (!memory) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  block* b = live_block(s, memory, "GlobalFree");
  if (!b) return memory;
  if (b->clipboards) {
    s.misuses.push_back("GlobalFree of memory the clipboard owns");
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  s.live.erase(memory);
  s.freed.insert(memory);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  if (injected("GlobalSize")) return 0;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  block* b = live_block(s, memory, "GlobalSize");
  if (!b) return 0;
  return b->discarded ? 0 : b->size;
}

namespace platform::detail {

std::optional<DWORD> give_to_clipboard(HGLOBAL memory) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  block* b = live_block(s, memory, "SetClipboardData");
  if (!b) return ERROR_INVALID_HANDLE;
  if (b->clipboards) {
    s.misuses.push_back("SetClipboardData of memory the clipboard owns already");
    return ERROR_INVALID_HANDLE;
  }
  if (!b->movable) {
    s.misuses.push_back("SetClipboardData of fixed memory (the clipboard takes GMEM_MOVEABLE blocks)");
    return ERROR_INVALID_HANDLE;
  }
  b->clipboards = true;
  return std::nullopt;
}

HGLOBAL clipboard_block(const void* bytes, std::size_t size) {
  block made;
  made.size = size;
  made.discarded = size == 0;
  made.clipboards = true;
  if (size > 0) {
    made.bytes = std::make_unique<unsigned char[]>(size);
    std::memcpy(made.bytes.get(), bytes, size);
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return add_block(s, std::move(made));
}

void release_clipboard_block(HGLOBAL memory) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.live.erase(memory)) s.freed.insert(memory);
}

std::optional<std::vector<unsigned char>> block_bytes(HGLOBAL memory) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.live.find(memory);
  if (it == s.live.end()) return std::nullopt;
  const block& b = it->second;
  if (b.discarded) return std::vector<unsigned char>{};
  return std::vector<unsigned char>(b.bytes.get(), b.bytes.get() + b.size);
}

bool block_locked(HGLOBAL memory) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.live.find(memory);
  return it != s.live.end() && it->second.locks > 0;
}

void note_misuse(std::string what) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.misuses.push_back(std::move(what));
}

void reset_global_memory() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.live.clear();
  s.freed.clear();
  s.misuses.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::size_t live_global_memory() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::size_t n = 0;
  for (const auto& [handle, b] : s.live) n += !b.clipboards;
  return n;
}

std::vector<std::string> global_memory_misuses() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.misuses;
}

}  // namespace platform::driver

#include "live_heap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own entry points (exported by libc.so for allocators that wrap it).
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

constinit std::atomic<std::int64_t> live{0};

std::int64_t usable(void* block) { return block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0; }

void* counted(void* block) {
  live.fetch_add(usable(block), std::memory_order_relaxed);
  return block;
}

}  // namespace

namespace bench_heap {
std::int64_t live_bytes() { return live.load(std::memory_order_relaxed); }
}  // namespace bench_heap

extern "C" {

void* malloc(std::size_t size) noexcept { return counted(__libc_malloc(size)); }

void free(void* block) noexcept {
  live.fetch_sub(usable(block), std::memory_order_relaxed);
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept { return counted(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) noexcept {
  const std::int64_t before = usable(block);
  void* moved = __libc_realloc(block, size);
  // glibc frees the block for a size of 0 and answers null; a failure leaves it.
  if (moved)
    live.fetch_add(usable(moved) - before, std::memory_order_relaxed);
  else if (block && size == 0)
    live.fetch_sub(before, std::memory_order_relaxed);
  return moved;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = counted(block);
  return 0;
}

void* valloc(std::size_t size) noexcept { return counted(__libc_valloc(size)); }

void* pvalloc(std::size_t size) noexcept { return counted(__libc_pvalloc(size)); }

}  // extern "C"

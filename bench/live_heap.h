// The live heap of the steady-state benchmark: the bytes its allocations hold
// (malloc's usable size of each block handed out and not yet freed), without
// what the allocator keeps for later (glibc's per-thread caches, its free
// lists and the top of its heap, which mallinfo2 counts as in use or as the
// arena). live_heap.cpp replaces malloc and its kin in the one program it is
// linked into, and glibc's allocator still does the work.
#pragma once

#include <cstdint>

namespace bench_heap {
std::int64_t live_bytes();
}  // namespace bench_heap

// Keeping the process to one malloc arena.
#include "core/malloc_arenas.h"

#include <malloc.h>

namespace qv {

// Only glibc keeps arenas per thread; the Windows heap has none to merge.
void use_one_malloc_arena() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace qv

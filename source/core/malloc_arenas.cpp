#include "core/malloc_arenas.h"

#include <malloc.h>

namespace qv {

void use_one_malloc_arena() { mallopt(M_ARENA_MAX, 1); }

}  // namespace qv

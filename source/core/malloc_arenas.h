// The process's malloc arenas. glibc gives each thread that allocates an
// arena of its own, and each arena keeps what its thread freed for later
// (0.3 to 0.9 MB resident each for the pushing and pulling threads). The
// client's threads allocate little and seldom at the same moment, so one
// arena serves them all.
#pragma once

namespace qv {
// First thing in main(), before any thread starts.
void use_one_malloc_arena();
}  // namespace qv

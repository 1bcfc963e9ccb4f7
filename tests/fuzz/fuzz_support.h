// What every fuzz target shares: a sandbox root of its own for the process,
// and a way to fail loudly on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv_fuzz {

// Once per process (later calls do nothing): a fresh sandbox root in
// /dev/shm, else under the temporary folder (removed at exit), the UTC zone, and the process-wide
// configuration loaded from a file that keeps the debug log off. Set
// QV_FUZZ_LOG=1 to have every level logged (slow; for reading one input).
void setup();

// The sandbox root.
const std::string& root();

// The input as text.
inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Writes bytes to a file, creating its folder.
void write_file(const std::string& path, const std::string& bytes);

// A broken invariant: prints the reason and aborts, which libFuzzer reports
// as a crash and keeps the input.
[[noreturn]] void fail(const std::string& reason);

}  // namespace qv_fuzz

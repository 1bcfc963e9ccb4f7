// Files only the user may read, replaced whole or not at all.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace qv {

// Creates the folder if it is missing and leaves it readable by its owner
// only. Throws std::exception on failure.
void make_private_directory(const std::string& path);

// Writes the bytes to a temporary file beside `path` (owner-only), flushes
// and closes it, then renames it over `path`: a failure or a crash at any
// step leaves the old file whole. Throws std::exception naming the failed
// step; the temporary file is removed when the write or the rename failed.
void replace_private_file(const std::string& path, std::string_view bytes);

namespace detail {
// Runs between the written temporary file and the rename, when set. Tests
// use it to stop a save there.
inline std::atomic<void (*)()> before_private_file_rename{nullptr};
}  // namespace detail

}  // namespace qv

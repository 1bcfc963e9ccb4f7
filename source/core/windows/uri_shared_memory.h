// The link hand-off block "QuorvelFile": 2048 bytes of shared memory in which
// a second start of the client leaves its quorvel:// link for the running
// instance, as a zero-terminated text of at most 2047 bytes. The running
// instance creates the block and reads it once a second; a handing-over
// process opens it for one write. The two never lock against each other.
//
// The process has at most one block open (a mapping and its view); the
// functions below work on it. Each failure is logged with the system's code
// and text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t uri_block_size = 2048;
// The longest link the block holds: its zero must fit behind it.
inline constexpr std::size_t longest_handed_over_link = uri_block_size - 1;

// The text a block holds: its bytes up to the first zero, never past its
// end (a block without a zero is read to its size).
std::string_view link_in_block(std::span<const char> block);

}  // namespace qv

// The running instance: creates the block (or takes the existing one as it
// is) and maps it. False, logged, when either fails.
bool create_uri_shared_memory();
// A handing-over process: opens the running instance's block and maps it.
// False, logged, when there is none or it cannot be mapped.
bool open_uri_shared_memory();
// Unmaps the view and closes the mapping, whichever is open.
void close_uri_shared_memory();

// Leaves `link` and its zero in the open block. The first byte goes last,
// after the block read as empty while the rest was written, so the reader
// never takes half a link. A link longer than longest_handed_over_link is
// refused (logged, nothing written); so is a write without an open block.
bool write_uri_shared_memory(std::string_view link);

// Takes the link waiting in the open block: the block is cleared and the
// link logged without its query. "" (nothing logged) when the block is empty
// or none is open.
std::string read_uri_shared_memory();

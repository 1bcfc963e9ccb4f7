// What the clipboard does with global memory: it takes blocks over from
// the program, makes blocks of its own (converted text, other programs'
// data) and frees them when it lets them go.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_types.h"

namespace platform::detail {

// A movable block the program owns becomes the clipboard's. Otherwise the
// last error the refusal gives (the program keeps what it had).
std::optional<DWORD> give_to_clipboard(HGLOBAL memory);

// A movable block the clipboard owns from the start, holding these bytes.
HGLOBAL clipboard_block(const void* bytes, std::size_t size);

// The clipboard lets go of its block: it is freed.
void release_clipboard_block(HGLOBAL memory);

// A live block's bytes, and whether it is locked; nullopt / false for a
// handle that is not live.
std::optional<std::vector<unsigned char>> block_bytes(HGLOBAL memory);
bool block_locked(HGLOBAL memory);

// Something the program did that the system's documentation forbids
// (shown by driver::global_memory_misuses).
void note_misuse(std::string what);

}  // namespace platform::detail

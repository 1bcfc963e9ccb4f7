// The clipboard as other programs use it, and the global memory the
// program allocates: what the clipboard holds, another program's copy or
// hold on it, and the blocks the program still owns or misused. The
// clipboard refuses the program's data through fail("SetClipboardData", code).
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_types.h"

namespace platform::driver {

// The clipboard's text as a paste would read it: CF_UNICODETEXT, else
// CF_TEXT through the ANSI code page, up to the first zero. nullopt when it
// holds no text, or a text without its terminating zero.
std::optional<std::wstring> clipboard_wide_text();
std::optional<std::string> clipboard_text();  // the same in UTF-8
// A format's memory exactly as it was put (nullopt for a format the
// system would make from another); the formats put, by number.
std::optional<std::vector<unsigned char>> clipboard_data(UINT format);
std::vector<UINT> clipboard_formats();
// Whether anyone has the clipboard open now.
bool clipboard_open();

// Another program copies text (it empties the clipboard, owns it and puts
// CF_UNICODETEXT). False, and nothing changes, while the clipboard is open.
bool put_clipboard_text(std::string_view utf8);
// Another program opens the clipboard and keeps it open: the program's
// OpenClipboard fails until release_clipboard. False while it is open.
bool hold_clipboard();
void release_clipboard();

// Global memory blocks the program allocated and still owns: neither freed
// nor handed to the clipboard.
std::size_t live_global_memory();
// What the program did with global memory that the system forbids, in
// order: a use of a handle already freed or never given, freeing the
// clipboard's memory, closing the clipboard with its memory locked.
std::vector<std::string> global_memory_misuses();

}  // namespace platform::driver

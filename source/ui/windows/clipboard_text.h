// Putting a text on the clipboard as CF_UNICODETEXT.
#pragma once

#include <string_view>

#include "platform/windows.h"

namespace qv {

// Opens the clipboard with `owner` (emptied without a window, the clipboard
// refuses data), empties it and hands it the text with its terminating zero.
// False, logged with the system's reason, when the memory cannot be had or
// locked, or the clipboard cannot be opened or refuses the memory; the memory
// is freed then, as it is still the program's.
bool put_text_on_clipboard(HWND owner, std::wstring_view text);

}  // namespace qv

// Input: synthesized keyboard input and the browser's address bar it types
// into.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_types.h"

namespace platform::driver {

// ---- Keyboard input and the browser's address bar
struct key_event {
  WORD vk;
  WORD scan;
  DWORD flags;
};
struct input_batch {
  HWND target;  // the window in front when the call was made
  std::vector<key_event> events;
};
std::vector<input_batch> sent_input();  // one batch per SendInput call
// The layout's answer for a character (-1: no key), over the US layout.
void set_key(wchar_t character, SHORT answer);
// Gives the window an address bar holding the text: Ctrl+L selects it,
// typed characters replace the selection or add to it, Enter opens it.
void set_address_bar(HWND window, const std::string& text);
std::wstring address_bar_text(HWND window);
std::vector<std::wstring> navigations(HWND window);  // what Enter opened, in order

}  // namespace platform::driver

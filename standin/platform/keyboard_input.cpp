#include "platform/keyboard_input.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/detail/address_bar.h"
#include "platform/detail/desktop.h"
#include "platform/detail/resets.h"
#include "platform/detail/session_state.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

constexpr SHORT no_key = -1;
constexpr int shift_bit = 1, ctrl_bit = 2, alt_bit = 4;

SHORT code(WORD vk, int shift_state) { return static_cast<SHORT>((shift_state << 8) | vk); }

// The US English layout.
SHORT us_layout(wchar_t c) {
  if (c >= L'a' && c <= L'z') return code(static_cast<WORD>(c - L'a' + 'A'), 0);
  if (c >= L'A' && c <= L'Z') return code(static_cast<WORD>(c), shift_bit);
  if (c >= L'0' && c <= L'9') return code(static_cast<WORD>(c), 0);
  static const std::map<wchar_t, SHORT> keys = {
      {L' ', code(VK_SPACE, 0)},
      {L'\r', code(VK_RETURN, 0)},
      {L'\n', code(VK_RETURN, ctrl_bit)},
      {L'\t', code(VK_TAB, 0)},
      {L'\b', code(VK_BACK, 0)},
      {L')', code('0', shift_bit)},
      {L'!', code('1', shift_bit)},
      {L'@', code('2', shift_bit)},
      {L'#', code('3', shift_bit)},
      {L'$', code('4', shift_bit)},
      {L'%', code('5', shift_bit)},
      {L'^', code('6', shift_bit)},
      {L'&', code('7', shift_bit)},
      {L'*', code('8', shift_bit)},
      {L'(', code('9', shift_bit)},
      {L';', code(VK_OEM_1, 0)},
      {L':', code(VK_OEM_1, shift_bit)},
      {L'=', code(VK_OEM_PLUS, 0)},
      {L'+', code(VK_OEM_PLUS, shift_bit)},
      {L',', code(VK_OEM_COMMA, 0)},
      {L'<', code(VK_OEM_COMMA, shift_bit)},
      {L'-', code(VK_OEM_MINUS, 0)},
      {L'_', code(VK_OEM_MINUS, shift_bit)},
      {L'.', code(VK_OEM_PERIOD, 0)},
      {L'>', code(VK_OEM_PERIOD, shift_bit)},
      {L'/', code(VK_OEM_2, 0)},
      {L'?', code(VK_OEM_2, shift_bit)},
      {L'`', code(VK_OEM_3, 0)},
      {L'~', code(VK_OEM_3, shift_bit)},
      {L'[', code(VK_OEM_4, 0)},
      {L'{', code(VK_OEM_4, shift_bit)},
      {L'\\', code(VK_OEM_5, 0)},
      {L'|', code(VK_OEM_5, shift_bit)},
      {L']', code(VK_OEM_6, 0)},
      {L'}', code(VK_OEM_6, shift_bit)},
      {L'\'', code(VK_OEM_7, 0)},
      {L'"', code(VK_OEM_7, shift_bit)},
  };
  auto it = keys.find(c);
  return it == keys.end() ? no_key : it->second;
}

struct address_bar {
  std::wstring text;
  bool focused = false;
  bool selected = false;
  std::vector<std::wstring> navigations;
};

struct input_state {
  std::mutex mutex;
  std::map<wchar_t, SHORT> overrides;
  std::vector<platform::driver::input_batch> batches;
  std::map<HWND, address_bar> bars;
  bool shift = false, ctrl = false, alt = false;
};

input_state& state() {
  static input_state s;
  return s;
}

SHORT lookup_locked(input_state& s, wchar_t c) {
  if (auto it = s.overrides.find(c); it != s.overrides.end()) return it->second;
  return us_layout(c);
}

// The character a key gives with the modifiers held now, if any.
std::optional<wchar_t> character_of_locked(input_state& s, WORD vk) {
  const int held = (s.shift ? shift_bit : 0) | (s.ctrl ? ctrl_bit : 0) | (s.alt ? alt_bit : 0);
  const SHORT wanted = code(vk, held);
  for (const auto& [c, answer] : s.overrides)
    if (answer == wanted) return c;
  for (wchar_t c = 0x20; c < 0x7F; ++c)
    if (!s.overrides.count(c) && us_layout(c) == wanted) return c;
  return std::nullopt;
}

void type_into(address_bar& bar, wchar_t c) {
  if (!bar.focused) return;  // the page has the focus: nothing reaches the bar
  if (bar.selected) bar.text.clear();
  bar.selected = false;
  bar.text.push_back(c);
}

void apply_locked(input_state& s, HWND target, const KEYBDINPUT& key) {
  const bool up = (key.dwFlags & KEYEVENTF_KEYUP) != 0;
  auto bar = s.bars.find(target);
  if (key.dwFlags & KEYEVENTF_UNICODE) {
    if (!up && bar != s.bars.end()) type_into(bar->second, static_cast<wchar_t>(key.wScan));
    return;
  }
  switch (key.wVk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      s.shift = !up;
      return;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      s.ctrl = !up;
      return;
    case VK_MENU:
      s.alt = !up;
      return;
    default:
      break;
  }
  if (up || bar == s.bars.end()) return;
  address_bar& b = bar->second;
  if (s.ctrl && !s.alt && key.wVk == 'L') {
    b.focused = true;
    b.selected = true;
    return;
  }
  if (key.wVk == VK_RETURN && !s.ctrl) {
    if (b.focused) {
      b.navigations.push_back(b.text);
      b.focused = b.selected = false;
    }
    return;
  }
  if (key.wVk == VK_BACK && !s.ctrl) {
    if (b.focused && b.selected)
      b.text.clear();
    else if (b.focused && !b.text.empty())
      b.text.pop_back();
    b.selected = false;
    return;
  }
  if (auto c = character_of_locked(s, key.wVk)) type_into(b, *c);
}

}  // namespace

HKL GetKeyboardLayout(DWORD /*thread_id*/) {
  // 0x04090409: US English language and layout.
  return reinterpret_cast<HKL>(std::uintptr_t{0x04090409});
}

SHORT VkKeyScanW(WCHAR character) {
  if (platform::detail::take_failure("VkKeyScanW")) return no_key;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return lookup_locked(s, character);
}

SHORT VkKeyScanExW(WCHAR character, HKL layout) {
  if (platform::detail::take_failure("VkKeyScanExW")) return no_key;
  if (layout != GetKeyboardLayout(0)) return no_key;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return lookup_locked(s, character);
}

UINT SendInput(UINT count, const INPUT* inputs, int size) {
  if (auto failure = platform::detail::take_failure("SendInput")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  if (size != static_cast<int>(sizeof(INPUT)) || (count > 0 && !inputs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const HWND target = platform::detail::foreground_window();
  platform::driver::input_batch batch{target, {}};
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (UINT i = 0; i < count; ++i) {
      if (inputs[i].type != INPUT_KEYBOARD) continue;
      const KEYBDINPUT& key = inputs[i].ki;
      batch.events.push_back({key.wVk, key.wScan, key.dwFlags});
      apply_locked(s, target, key);
    }
    s.batches.push_back(std::move(batch));
  }
  if (count > 0) platform::detail::note_input(GetTickCount());
  return count;
}

namespace platform::detail {

std::optional<std::wstring> address_bar_text(HWND window) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.bars.find(window);
  if (it == s.bars.end()) return std::nullopt;
  return it->second.text;
}

bool set_address_bar_text(HWND window, std::wstring text) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.bars.find(window);
  if (it == s.bars.end()) return false;
  it->second.text = std::move(text);
  return true;
}

void reset_input() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.overrides.clear();
  s.batches.clear();
  s.bars.clear();
  s.shift = s.ctrl = s.alt = false;
}

}  // namespace platform::detail

namespace platform::driver {

void set_key(wchar_t character, SHORT answer) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.overrides[character] = answer;
}

std::vector<input_batch> sent_input() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.batches;
}

void set_address_bar(HWND window, const std::string& text) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.bars[window] = address_bar{detail::utf8_to_units(text), false, false, {}};
}

std::wstring address_bar_text(HWND window) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.bars.find(window);
  return it == s.bars.end() ? std::wstring() : it->second.text;
}

std::vector<std::wstring> navigations(HWND window) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.bars.find(window);
  return it == s.bars.end() ? std::vector<std::wstring>() : it->second.navigations;
}

}  // namespace platform::driver

#include "platform/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop_windows.h"
#include "platform/detail/code_pages.h"
#include "platform/detail/global_memory.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/threads.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

struct format_data {
  HGLOBAL memory = nullptr;
  bool made = false;  // by the system, from the other text format
};

struct clipboard_state {
  std::mutex mutex;
  // Open by a thread of the program (with the window it named), by
  // another program, or by nobody.
  std::optional<DWORD> open_thread;
  HWND open_window = nullptr;
  bool open_elsewhere = false;
  // The owner, from the last EmptyClipboard: a window of the program, none
  // (emptied with a null window), or another program.
  HWND owner = nullptr;
  bool owned_elsewhere = false;
  std::map<UINT, format_data> formats;
};

clipboard_state& state() {
  static clipboard_state s;
  return s;
}

using platform::detail::injected;

bool open_here(const clipboard_state& s) { return s.open_thread == platform::detail::current_thread_id(); }

bool is_text(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }
UINT other_text(UINT format) { return format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT; }

void empty(clipboard_state& s) {
  for (const auto& [format, data] : s.formats) platform::detail::release_clipboard_block(data.memory);
  s.formats.clear();
}

// A format the program or another program put, not one the system made.
const format_data* put_format(const clipboard_state& s, UINT format) {
  auto it = s.formats.find(format);
  return it != s.formats.end() && !it->second.made ? &it->second : nullptr;
}

// A text block's text up to its zero (the whole block when it has none).
struct block_text {
  std::wstring units;
  bool terminated;
};
std::optional<block_text> text_of(UINT format, HGLOBAL memory) {
  auto bytes = platform::detail::block_bytes(memory);
  if (!bytes) return std::nullopt;
  if (format == CF_UNICODETEXT) {
    std::wstring units(bytes->size() / sizeof(wchar_t), L'\0');
    std::memcpy(units.data(), bytes->data(), units.size() * sizeof(wchar_t));
    const auto zero = units.find(L'\0');
    return block_text{units.substr(0, zero), zero != std::wstring::npos};
  }
  const std::string text(bytes->begin(), bytes->end());
  const auto zero = text.find('\0');
  return block_text{platform::detail::ansi_to_units(text.substr(0, zero)), zero != std::string::npos};
}

// The other text format's memory as the system converts it.
HGLOBAL make_text(clipboard_state& s, UINT format) {
  const format_data* source = put_format(s, other_text(format));
  if (!source) return nullptr;
  const auto text = text_of(other_text(format), source->memory);
  if (!text) return nullptr;
  HGLOBAL made = nullptr;
  if (format == CF_UNICODETEXT) {
    made = platform::detail::clipboard_block(text->units.c_str(), (text->units.size() + 1) * sizeof(wchar_t));
  } else {
    const std::string bytes = platform::detail::units_to_ansi(text->units);
    made = platform::detail::clipboard_block(bytes.c_str(), bytes.size() + 1);
  }
  s.formats[format] = {made, true};
  return made;
}

}  // namespace

BOOL OpenClipboard(HWND new_owner) {
  if (injected("OpenClipboard")) return FALSE;
  if (new_owner && !IsWindow(new_owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.open_elsewhere || (s.open_thread && !open_here(s))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open_thread = platform::detail::current_thread_id();
  s.open_window = new_owner;
  return TRUE;
}

BOOL CloseClipboard() {
  if (injected("CloseClipboard")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!open_here(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  for (const auto& [format, data] : s.formats)
    if (platform::detail::block_locked(data.memory))
      platform::detail::note_misuse("CloseClipboard with the clipboard's memory of format " + std::to_string(format) +
                                    " locked");
  s.open_thread.reset();
  s.open_window = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (injected("EmptyClipboard")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!open_here(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  empty(s);
  s.owner = s.open_window;
  s.owned_elsewhere = false;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  if (injected("SetClipboardData")) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!open_here(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (s.owned_elsewhere || !s.owner || s.owner != s.open_window) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!memory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (auto refused = platform::detail::give_to_clipboard(memory)) {
    SetLastError(*refused);
    return nullptr;
  }
  if (auto it = s.formats.find(format); it != s.formats.end())
    platform::detail::release_clipboard_block(it->second.memory);
  s.formats[format] = {memory, false};
  // What the system made from the other text format came from older text.
  if (is_text(format))
    if (auto it = s.formats.find(other_text(format)); it != s.formats.end() && it->second.made) {
      platform::detail::release_clipboard_block(it->second.memory);
      s.formats.erase(it);
    }
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  if (injected("GetClipboardData")) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!open_here(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (auto it = s.formats.find(format); it != s.formats.end()) return it->second.memory;
  return is_text(format) ? make_text(s, format) : nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (injected("IsClipboardFormatAvailable")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.formats.count(format)) return TRUE;
  return is_text(format) && put_format(s, other_text(format)) ? TRUE : FALSE;
}

namespace platform::detail {

void reset_clipboard() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  empty(s);
  s.open_thread.reset();
  s.open_window = nullptr;
  s.open_elsewhere = false;
  s.owner = nullptr;
  s.owned_elsewhere = false;
}

}  // namespace platform::detail

namespace platform::driver {

std::optional<std::wstring> clipboard_wide_text() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (UINT format : {CF_UNICODETEXT, CF_TEXT})
    if (const format_data* data = put_format(s, format)) {
      auto text = text_of(format, data->memory);
      if (!text || !text->terminated) return std::nullopt;
      return text->units;
    }
  return std::nullopt;
}

std::optional<std::string> clipboard_text() {
  auto units = clipboard_wide_text();
  if (!units) return std::nullopt;
  return detail::units_to_utf8(*units);
}

std::optional<std::vector<unsigned char>> clipboard_data(UINT format) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const format_data* data = put_format(s, format);
  if (!data) return std::nullopt;
  return detail::block_bytes(data->memory);
}

std::vector<UINT> clipboard_formats() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<UINT> formats;
  for (const auto& [format, data] : s.formats)
    if (!data.made) formats.push_back(format);
  return formats;
}

bool clipboard_open() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.open_thread || s.open_elsewhere;
}

bool put_clipboard_text(std::string_view utf8) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.open_thread || s.open_elsewhere) return false;
  empty(s);
  s.owner = nullptr;
  s.owned_elsewhere = true;
  const std::wstring units = detail::utf8_to_units(utf8);
  s.formats[CF_UNICODETEXT] = {detail::clipboard_block(units.c_str(), (units.size() + 1) * sizeof(wchar_t)), false};
  return true;
}

bool hold_clipboard() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.open_thread || s.open_elsewhere) return false;
  s.open_elsewhere = true;
  return true;
}

void release_clipboard() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.open_elsewhere = false;
}

}  // namespace platform::driver

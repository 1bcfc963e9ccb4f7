// Idle time, the temporary and executable folders and typing into the address bar, over Windows.
#include "core/windows/windows_system.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/debug_log.h"
#include "core/utf.h"
#include "platform/windows.h"

namespace {

constexpr std::size_t max_events = 2048;

std::string system_path_to_utf8(const std::vector<wchar_t>& buffer, std::size_t length) {
  std::string path = util::wide_to_utf8(std::wstring_view(buffer.data(), length));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

INPUT key(WORD vk, DWORD flags = 0, WORD scan = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}

void send_one(WORD vk, DWORD flags = 0) {
  INPUT input = key(vk, flags);
  SendInput(1, &input, sizeof(INPUT));
}

// The events that type one UTF-16 unit: its key on the thread's layout, with
// Shift when the layout wants it (Ctrl and Alt are never pressed). A unit the
// layout has no key for is sent as the character itself.
std::vector<INPUT> events_for(wchar_t unit, HKL layout) {
  const SHORT scan = VkKeyScanExW(unit, layout);
  if (scan == -1)
    return {key(0, KEYEVENTF_UNICODE, static_cast<WORD>(unit)),
            key(0, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, static_cast<WORD>(unit))};
  const WORD vk = static_cast<WORD>(scan & 0xFF);
  const bool shift = ((scan >> 8) & 1) != 0;
  std::vector<INPUT> out;
  if (shift) out.push_back(key(VK_SHIFT));
  out.push_back(key(vk));
  out.push_back(key(vk, KEYEVENTF_KEYUP));
  if (shift) out.push_back(key(VK_SHIFT, KEYEVENTF_KEYUP));
  return out;
}

bool still_in_front(HWND noted, const char* what) {
  if (GetForegroundWindow() == noted) return true;
  debug_log::write(std::string("[windows_system::inject_input()]another window is in front; not ") + what,
                   LOG_URL_CAPTURING);
  return false;
}

}  // namespace

double windows_system::get_idle_seconds() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(LASTINPUTINFO);
  if (!GetLastInputInfo(&info)) return 0;
  // Unsigned 32-bit: right across the tick counter's wrap.
  const DWORD idle = GetTickCount() - info.dwTime;
  const double seconds = idle / 1000.0;
  if (debug_log::enabled(LOG_DEBUG_STATEMENTS)) {  // once a second: no text when nobody reads it
    char text[64];
    std::snprintf(text, sizeof text, "%f", seconds);
    debug_log::write(std::string("[windows_system]idle time: ") + text, LOG_DEBUG_STATEMENTS);
  }
  return seconds;
}

std::string windows_system::get_temp_directory() {
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A longer path answers the size it needs; it may grow between the calls.
  for (int attempt = 0; length >= buffer.size() && attempt < 4; ++attempt) {
    buffer.assign(length + 1, L'\0');
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length >= buffer.size()) return {};
  return system_path_to_utf8(buffer, length);
}

std::string windows_system::get_executable_directory() {
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A cut path fills the whole buffer: try again with more room.
  while (length != 0 && length >= buffer.size() && buffer.size() < 32768 * 2) {
    buffer.assign(buffer.size() * 2, L'\0');
    length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return {};
  std::size_t end = length;
  if (length > 1) {
    const std::wstring_view path(buffer.data(), length);
    if (auto cut = path.find_last_of(L'\\'); cut != std::wstring_view::npos) end = cut;
  }
  return system_path_to_utf8(buffer, end);
}

void windows_system::inject_input(const std::string& text) {
  debug_log::write("[windows_system::inject_input()]injecting: " + text, LOG_URL_CAPTURING);
  std::wstring units;
  try {
    units = util::utf8_to_wide(text);
  } catch (const std::range_error&) {
    debug_log::write("[windows_system::inject_input()]not UTF-8; nothing typed", LOG_URL_CAPTURING);
    return;
  }
  const HWND target = GetForegroundWindow();

  // Ctrl+L selects the address bar's text; the second Ctrl tap leaves no
  // modifier held.
  send_one(VK_CONTROL);
  send_one('L');
  send_one('L', KEYEVENTF_KEYUP);
  send_one(VK_CONTROL, KEYEVENTF_KEYUP);
  send_one(VK_CONTROL);
  send_one(VK_CONTROL, KEYEVENTF_KEYUP);
  Sleep(100);

  if (!still_in_front(target, "typing")) return;
  const HKL layout = GetKeyboardLayout(0);
  std::vector<INPUT> events;
  for (wchar_t unit : units) {
    std::vector<INPUT> more = events_for(unit, layout);
    if (events.size() + more.size() > max_events) break;
    events.insert(events.end(), more.begin(), more.end());
  }
  if (!events.empty()) SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
  Sleep(250);

  if (!still_in_front(target, "pressing Enter")) return;
  send_one(VK_RETURN);
  send_one(VK_RETURN, KEYEVENTF_KEYUP);
}

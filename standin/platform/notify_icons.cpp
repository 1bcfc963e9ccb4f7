/*
 * Keeps one table of tray icons and a log of balloons behind a single mutex. Shell_NotifyIconW
 * changes the table for the program, while the driver functions read it and play the user, turning
 * hovers, clicks and balloon clicks into posted callback messages. Each user action first copies
 * what it needs into an icon_target under the table's lock, then releases that lock before
 * send_events takes the desktop's, so the two are not held together. Logged balloons outlive their
 * icons and go only with reset_tray.
 */
#include "platform/notify_icons.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/detail/desktop.h"
#include "platform/detail/icons.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/taskbar.h"
#include "platform/detail/window_activation.h"
#include "platform/driver.h"
#include "platform/window_state.h"

namespace {

// Window and id together are the key. A callback of 0 means nothing is posted for the icon, and a
// version below 4 selects the older message layout.
struct icon_record {
  HWND window = nullptr;
  UINT id = 0;
  UINT callback = 0;
  std::optional<platform::detail::icon_info> icon;
  std::wstring tip;
  bool hidden = false;
  UINT version = 0;
  bool balloon_showing = false;
};

struct tray_state {
  std::mutex mutex;
  // The order matters: an icon's index gives its screen position, so erasing one moves each later
  // icon along by a slot.
  std::vector<icon_record> icons;
  std::vector<platform::driver::balloon> balloons;
};

tray_state& state() {
  static tray_state s;
  return s;
}

// Stops at the first null or at the buffer's end, so a szTip filled with 128 characters and no
// terminator is still read within bounds.
template <std::size_t N>
std::wstring text_of(const WCHAR (&buffer)[N]) {
  const auto* end = std::find(buffer, buffer + N, L'\0');
  return std::wstring(buffer, end);
}

std::optional<WORD> resource_of(const std::optional<platform::detail::icon_info>& icon) {
  if (!icon) return std::nullopt;
  return icon->resource;
}

// The caller holds the state's mutex, and the iterator is good only until the vector changes.
std::vector<icon_record>::iterator find_icon(tray_state& s, HWND window, UINT id) {
  return std::find_if(s.icons.begin(), s.icons.end(),
                      [&](const icon_record& r) { return r.window == window && r.id == id; });
}

// Changes only the fields whose flag is set, so a modify keeps the rest. NIF_ICON is handled
// before NIF_INFO, which lets a balloon in the same call fall back to the new icon.
void apply(tray_state& s, icon_record& icon, const NOTIFYICONDATAW& data,
           const std::optional<platform::detail::icon_info>& new_icon,
           const std::optional<platform::detail::icon_info>& balloon_icon) {
  if (data.uFlags & NIF_MESSAGE) icon.callback = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = new_icon;
  if (data.uFlags & NIF_TIP) icon.tip = text_of(data.szTip);
  if (data.uFlags & NIF_STATE) {
    // The mask decides whether the bit counts: NIS_HIDDEN in dwState alone changes nothing.
    if (data.dwStateMask & NIS_HIDDEN) icon.hidden = (data.dwState & NIS_HIDDEN) != 0;
  }
  if (data.uFlags & NIF_INFO) {
    const std::wstring text = text_of(data.szInfo);
    icon.balloon_showing = !text.empty();
    if (!text.empty()) {
      // The icon kind is a value in the low four bits, not a flag: 0x14 masks to 4, a user icon,
      // while its 0x10 bit separately turns the sound off.
      const bool user_icon = (data.dwInfoFlags & NIIF_ICON_MASK) == NIIF_USER;
      s.balloons.push_back({icon.window, icon.id, text_of(data.szInfoTitle), text, data.dwInfoFlags,
                            user_icon ? resource_of(balloon_icon ? balloon_icon : icon.icon) : std::nullopt,
                            (data.dwInfoFlags & NIIF_NOSOUND) == 0});
    }
  }
}

// Slots run leftwards from the first icon: index 0 is at x 1880, index 2 at 1832.
POINT position_of(std::size_t index) { return POINT{static_cast<LONG>(1880 - 24 * index), 1060}; }

struct icon_target {
  HWND window;
  UINT id;
  UINT callback;
  UINT version;
  POINT at;
};

// The icon the user points at; an icon whose window is gone goes away when
// the pointer reaches it.
std::optional<icon_target> point_at(HWND window, UINT id, bool& existed) {
  // Tells the caller that the icon was listed, even when the result is empty because its window is
  // gone.
  existed = false;
  std::optional<icon_target> target;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = find_icon(s, window, id);
    if (it == s.icons.end()) return std::nullopt;
    existed = true;
    target =
        icon_target{window, id, it->callback, it->version, position_of(static_cast<std::size_t>(it - s.icons.begin()))};
  }
  if (!IsWindow(window)) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Looked up again because the lock was released for IsWindow, and the table may have changed
    // since.
    if (auto it = find_icon(s, window, id); it != s.icons.end()) s.icons.erase(it);
    return std::nullopt;
  }
  SetCursorPos(target->at.x, target->at.y);
  return target;
}

void send_events(const icon_target& icon, std::initializer_list<UINT> events) {
  if (!icon.callback) return;
  auto& d = platform::detail::the_desktop();
  // Held over the whole list, so nobody else posting under this lock gets between the events.
  std::lock_guard lock(d.mutex);
  for (UINT event : events) {
    // For id 7 in slot 0, a left button up (0x0202) gives wparam 0x04240758 and lparam 0x00070202
    // here; older versions get wparam 7 and lparam 0x0202.
    if (icon.version >= NOTIFYICON_VERSION_4)
      platform::detail::post_locked(d, icon.window, icon.callback,
                                    MAKEWPARAM(static_cast<WORD>(icon.at.x), static_cast<WORD>(icon.at.y)),
                                    MAKELPARAM(static_cast<WORD>(event), static_cast<WORD>(icon.id)));
    else
      platform::detail::post_locked(d, icon.window, icon.callback, icon.id, static_cast<LPARAM>(event));
  }
}

bool press(HWND window, UINT id, platform::driver::mouse_button button, bool twice) {
  bool existed = false;
  const auto icon = point_at(window, id, existed);
  if (!icon) return existed;
  platform::detail::bring_to_front(platform::detail::taskbar_window(), platform::detail::delivery::how::system);
  const bool left = button == platform::driver::mouse_button::left;
  const UINT down = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  const UINT up = left ? WM_LBUTTONUP : WM_RBUTTONUP;
  const UINT again = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
  const UINT select = left ? NIN_SELECT : WM_CONTEXTMENU;
  const bool v4 = icon->version >= NOTIFYICON_VERSION_4;
  send_events(*icon, {down, up});
  if (v4) send_events(*icon, {select});
  // A version 4 left double click thus posts down, up, select, double click, up, select; older
  // versions get the same without the selects.
  if (twice) {
    send_events(*icon, {again, up});
    if (v4) send_events(*icon, {select});
  }
  return true;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  if (platform::detail::take_failure("Shell_NotifyIconW")) return FALSE;
  if (!data || data->cbSize != sizeof(NOTIFYICONDATAW) || (data->uFlags & NIF_GUID)) return FALSE;
  if (!platform::detail::taskbar_running()) return FALSE;
  std::optional<platform::detail::icon_info> new_icon;
  if (data->uFlags & NIF_ICON) {
    new_icon = platform::detail::icon_info_of(data->hIcon);
    // Refused before the table is touched, so a bad icon leaves the record unchanged. A bad
    // balloon icon is not refused; the tray icon stands in for it.
    if (!new_icon) return FALSE;
  }
  std::optional<platform::detail::icon_info> balloon_icon;
  if ((data->uFlags & NIF_INFO) && data->hBalloonIcon)
    balloon_icon = platform::detail::icon_info_of(data->hBalloonIcon);
  if (message == NIM_ADD && !platform::detail::is_own_window(data->hWnd)) return FALSE;

  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = find_icon(s, data->hWnd, data->uID);
  const bool exists = it != s.icons.end();
  switch (message) {
    case NIM_ADD: {
      if (exists) return FALSE;
      icon_record icon;
      icon.window = data->hWnd;
      icon.id = data->uID;
      apply(s, icon, *data, new_icon, balloon_icon);
      s.icons.push_back(icon);
      return TRUE;
    }
    case NIM_MODIFY:
      if (!exists) return FALSE;
      apply(s, *it, *data, new_icon, balloon_icon);
      return TRUE;
    case NIM_DELETE:
      if (!exists) return FALSE;
      s.icons.erase(it);
      return TRUE;
    case NIM_SETFOCUS:
      return exists ? TRUE : FALSE;
    case NIM_SETVERSION:
      // Accepts 0, 3 and 4. A newly added icon starts at 0, so the version has to be set again
      // after a delete and add.
      if (!exists || data->uVersion > NOTIFYICON_VERSION_4 || (data->uVersion != 0 && data->uVersion < 3)) return FALSE;
      it->version = data->uVersion;
      return TRUE;
    default:
      return FALSE;
  }
}

namespace platform::detail {

// Leaves the balloon log in place, unlike reset_tray.
void forget_tray_icons() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.icons.clear();
}

void reset_tray() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.icons.clear();
  s.balloons.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<tray_icon> tray_icons() {
  std::vector<tray_icon> out;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& icon : s.icons)
      out.push_back({icon.window, icon.id, icon.callback, resource_of(icon.icon), icon.icon ? icon.icon->size : 0,
                     icon.tip, icon.hidden, icon.version, true});
  }
  // Filled in on the copies once the lock is released, replacing the placeholder true.
  for (auto& icon : out) icon.window_alive = IsWindow(icon.window) != FALSE;
  return out;
}

std::optional<tray_icon> tray_icon_of(HWND window, UINT id) {
  for (const auto& icon : tray_icons())
    if (icon.window == window && icon.id == id) return icon;
  return std::nullopt;
}

std::vector<balloon> balloons() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.balloons;
}

bool hover_tray_icon(HWND window, UINT id) {
  bool existed = false;
  const auto icon = point_at(window, id, existed);
  if (icon) send_events(*icon, {WM_MOUSEMOVE});
  return existed;
}

bool click_tray_icon(HWND window, UINT id, mouse_button button) { return press(window, id, button, false); }

bool double_click_tray_icon(HWND window, UINT id, mouse_button button) { return press(window, id, button, true); }

bool click_balloon(HWND window, UINT id) {
  std::optional<icon_target> target;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = find_icon(s, window, id);
    if (it == s.icons.end() || !it->balloon_showing) return false;
    // Cleared on the first click, so a second returns false until a new balloon text arrives.
    it->balloon_showing = false;
    target =
        icon_target{window, id, it->callback, it->version, position_of(static_cast<std::size_t>(it - s.icons.begin()))};
  }
  send_events(*target, {NIN_BALLOONUSERCLICK});
  return true;
}

}  // namespace platform::driver

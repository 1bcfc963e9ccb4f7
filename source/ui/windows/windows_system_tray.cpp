// The notification-area icon and its balloons.
#include "ui/windows/windows_system_tray.h"

#include <algorithm>

#include "core/debug_log.h"
#include "core/utf.h"
#include "core/windows/windows_system.h"
#include "ui/ui.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/fixed_text.h"

namespace qv {
namespace {

// An icon loaded for one call: the shell keeps its own copy, so the
// client's is destroyed as soon as the call returns.
class owned_icon {
 public:
  owned_icon(HINSTANCE module, int resource)
      : icon_(resource >= 0 && resource <= 0xFFFF
                  ? static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(static_cast<WORD>(resource)), IMAGE_ICON, 0,
                                                  0, LR_DEFAULTSIZE))
                  : nullptr) {}
  owned_icon(const owned_icon&) = delete;
  owned_icon& operator=(const owned_icon&) = delete;
  ~owned_icon() {
    if (icon_) DestroyIcon(icon_);
  }
  HICON get() const { return icon_; }

 private:
  HICON icon_;
};

void log_step(const char* line) { debug_log::write(line, LOG_USER_INTERFACE); }
void log_failure(const char* line) { debug_log::write(line, LOG_ERRORS); }

}  // namespace

NOTIFYICONDATAW windows_system_tray::record(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = icon_id;
  data.uFlags = flags;
  return data;
}

void windows_system_tray::attach(HINSTANCE module, HWND new_window) {
  if (installed && window != new_window) remove_icon();
  installed = FALSE;
  instance = module;
  window = new_window;
  icon_id = tray_icon_id;
}

bool windows_system_tray::add_icon(const std::string& tooltip) {
  log_step("[windows_system_tray::add_icon] add_icon");
  if (installed) {
    log_failure("[windows_system_tray::add_icon] icon already installed");
    return false;
  }
  NOTIFYICONDATAW data = record(NIF_MESSAGE);
  data.uCallbackMessage = notify_message;
  // The shell refuses to add an icon it shows already (a balloon put it back
  // after a taskbar restart, or the broadcast came twice): one it lets us
  // change is ours all the same.
  if (!Shell_NotifyIconW(NIM_ADD, &data) && !Shell_NotifyIconW(NIM_MODIFY, &data)) {
    log_failure("[windows_system_tray::add_icon] failed to add icon");
    return false;
  }
  installed = TRUE;
  set_icon(resource::icon_active);
  set_tooltip(tooltip);
  show_icon();
  return true;
}

bool windows_system_tray::set_icon(int resource) {
  log_step("[windows_system_tray::set_icon] set icon");
  if (!installed) {
    log_failure("[windows_system_tray::set_icon] icon not installed");
    return false;
  }
  const owned_icon icon(instance, resource);
  const bool set = set_hicon(icon.get());
  if (set)
    current_icon = resource;
  else
    log_failure("[windows_system_tray::set_icon] failed to set icon");
  return set;
}

bool windows_system_tray::set_hicon(HICON icon) {
  log_step("[windows_system_tray::set_hicon] set_hicon");
  if (!installed) {
    log_failure("[windows_system_tray::set_hicon] icon not installed");
    return false;
  }
  NOTIFYICONDATAW data = record(NIF_ICON);
  data.hIcon = icon;
  const bool set = Shell_NotifyIconW(NIM_MODIFY, &data);
  if (!set) log_failure("[windows_system_tray::set_hicon] failed to set hicon");
  return set;
}

bool windows_system_tray::show_icon() {
  log_step("[windows_system_tray::show_icon] show_icon");
  if (!installed) {
    log_failure("[windows_system_tray::show_icon] icon not installed");
    return false;
  }
  NOTIFYICONDATAW data = record(NIF_STATE);
  data.dwState = 0;
  data.dwStateMask = NIS_HIDDEN;
  const bool shown = Shell_NotifyIconW(NIM_MODIFY, &data);
  if (!shown) log_failure("[windows_system_tray::show_icon] failed to show icon");
  return shown;
}

bool windows_system_tray::set_tooltip(const std::string& text) {
  log_step("[windows_system_tray::set_tooltip] set_tooltip");
  if (!installed) {
    log_failure("[windows_system_tray::set_tooltip] icon not installed");
    return false;
  }
  NOTIFYICONDATAW data = record(NIF_TIP);
  copy_to_buffer(data.szTip, text);
  const bool set = Shell_NotifyIconW(NIM_MODIFY, &data);
  if (set)
    tooltip_ = text;
  else
    log_failure("[windows_system_tray::set_tooltip] failed to set tooltip");
  return set;
}

void windows_system_tray::remove_icon() {
  if (!installed) return;
  NOTIFYICONDATAW hide = record(NIF_STATE);
  hide.dwState = NIS_HIDDEN;
  hide.dwStateMask = NIS_HIDDEN;
  Shell_NotifyIconW(NIM_MODIFY, &hide);
  NOTIFYICONDATAW gone = record(0);
  if (Shell_NotifyIconW(NIM_DELETE, &gone)) installed = FALSE;
}

bool windows_system_tray::show_balloon(const std::string& text, const std::string& title) {
  log_step("[windows_system_tray::show_balloon] show_balloon");
  if (!installed) {
    log_failure("[windows_system_tray::show_balloon] icon not installed");
    return false;
  }
  // The icon shown stays the state's (the balloon brings the client's own
  // icon in its balloon field), and an icon the shell lost comes back with
  // it and its tip.
  NOTIFYICONDATAW data = record(NIF_MESSAGE | NIF_INFO | NIF_ICON | NIF_TIP);
  data.uCallbackMessage = notify_message;
  copy_to_buffer(data.szInfo, text);
  copy_to_buffer(data.szInfoTitle, title);
  copy_to_buffer(data.szTip, tooltip_);
  const owned_icon shown(instance, current_icon ? current_icon : resource::icon_active);
  const owned_icon balloon_icon(instance, resource::icon_active);
  data.hIcon = shown.get();
  data.hBalloonIcon = balloon_icon.get();
  data.dwInfoFlags = NIIF_USER | NIIF_NOSOUND;
  debug_log::write("[QVALERT] windows_system_tray::show_balloon() is showing alert: \"" + text +
                       "\" by calling Windows function, Shell_NotifyIcon.",
                   LOG_ERRORS);
  // The sound starts first and plays while the balloon shows.
  const std::string sound = sounds ? sounds->play_sound_for_message(text) : std::string();
  if (!sound.empty() && sound != "Unpause.wav") play_asset_sound(sound);
  if (!Shell_NotifyIconW(NIM_ADD, &data))
    log_failure("[windows_system_tray::show_balloon] failed to add notification icon");
  const bool shown_balloon = Shell_NotifyIconW(NIM_MODIFY, &data);
  if (!shown_balloon) log_failure("[windows_system_tray::show_balloon] failed to show balloon");
  return shown_balloon;
}

void play_asset_sound(const std::string& file_name) {
  std::string path = windows_system::get_executable_directory() + "/qvx/assets/" + file_name;
  std::replace(path.begin(), path.end(), '/', '\\');
  PlaySoundW(util::utf8_to_wide(path).c_str(), nullptr, SND_FILENAME | SND_NODEFAULT | SND_ASYNC);
}

}  // namespace qv

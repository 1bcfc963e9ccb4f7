// The client's icon in the notification area and its alert balloons, through
// the shell's notification-icon call. A record of the assistant window, which
// receives the icon's mouse and balloon notifications as notify_message.
#pragma once

#include <string>

#include "platform/windows.h"

namespace qv {

class ui;

class windows_system_tray {
 public:
  static constexpr UINT notify_message = 42060;  // WM_TRAY_NOTIFY
  static constexpr UINT tray_icon_id = 102;

  // The icon now belongs to `new_window`; an icon still shown for another
  // (an earlier assistant window) is removed first.
  void attach(HINSTANCE module, HWND new_window);

  bool add_icon(const std::string& tooltip);
  bool set_icon(int resource);
  bool set_hicon(HICON icon);
  bool show_icon();
  bool set_tooltip(const std::string& text);
  void remove_icon();
  // Plays the sound the text calls for (chosen by `sounds`), then shows it.
  bool show_balloon(const std::string& text, const std::string& title);

  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  UINT icon_id = tray_icon_id;
  BOOL installed = FALSE;
  int current_icon = 0;
  ui* sounds = nullptr;  // whose play_sound_for_message chooses a balloon's sound

 private:
  NOTIFYICONDATAW record(UINT flags) const;
  std::string tooltip_;
};

// Plays a sound file of the assets folder beside the executable, at once and
// without waiting; a missing file plays nothing.
void play_asset_sound(const std::string& file_name);

}  // namespace qv

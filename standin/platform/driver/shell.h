// The shell as the user sees and works it: the tray icons and their
// balloons, pop-up menus, message boxes, the taskbar (its restarts and the
// buttons' progress), things opened through the shell, sounds, the display's
// power. What the user does reaches the program's windows as the shell
// delivers it: through their thread's queue, handled when that thread looks
// at its messages (see the windows driver's pump_messages).
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_types.h"

namespace platform::driver {

// ---- Tray icons and balloons
struct tray_icon {
  HWND window;
  UINT id;
  UINT callback_message;     // 0: none given
  std::optional<WORD> icon;  // the resource number of the icon shown
  int icon_size = 0;
  std::wstring tooltip;
  bool hidden;
  UINT version;       // 0 until NIM_SETVERSION
  bool window_alive;  // false: its window is gone, the icon lingers until the pointer passes
};
std::vector<tray_icon> tray_icons();  // in the order added
std::optional<tray_icon> tray_icon_of(HWND window, UINT id);

struct balloon {
  HWND window;
  UINT id;
  std::wstring title;
  std::wstring text;
  DWORD flags;               // NIIF_ bits
  std::optional<WORD> icon;  // the icon it shows (NIIF_USER), as a resource number
  bool system_sound;         // the shell played its own sound (no NIIF_NOSOUND)
};
std::vector<balloon> balloons();  // every balloon shown, in order

enum class mouse_button { left, right };
// The user's mouse over an icon, in the callback messages the icon's version
// gives (the pointer moves onto it first): a click is button down and up
// (version 4 adds NIN_SELECT or WM_CONTEXTMENU), a double click down, up,
// double click, up. A click makes the taskbar the foreground window, as on
// Windows. Hovering sends WM_MOUSEMOVE; an icon whose window is gone
// disappears instead. False when there is no such icon.
bool hover_tray_icon(HWND window, UINT id);
bool click_tray_icon(HWND window, UINT id, mouse_button button = mouse_button::left);
bool double_click_tray_icon(HWND window, UINT id, mouse_button button = mouse_button::left);
// Clicks the balloon the icon shows now (NIN_BALLOONUSERCLICK); false when
// it shows none.
bool click_balloon(HWND window, UINT id);

// ---- The taskbar
// Explorer ends and starts again: every tray icon and taskbar progress is
// gone, the registered "TaskbarCreated" is posted to every top-level window
// (an elevated program gets it only through its message filter), and
// visible windows hear "TaskbarButtonCreated" again.
void restart_taskbar();
// Explorer is not running: Shell_NotifyIconW fails until restart_taskbar.
void stop_taskbar();

// The progress a window's taskbar button shows (ITaskbarList3).
struct taskbar_progress {
  int state;  // TBPF_ flags
  ULONGLONG completed;
  ULONGLONG total;
};
std::optional<taskbar_progress> taskbar_progress_of(HWND window);
struct taskbar_call {
  HWND window;
  std::string call;  // "SetProgressValue" or "SetProgressState"
  ULONGLONG first;   // the completed part, or the state
  ULONGLONG second;  // the total
};
std::vector<taskbar_call> taskbar_calls();

// ---- Pop-up menus
struct menu_item {
  std::wstring text;
  UINT id;
  bool separator;
  bool grayed;  // MF_GRAYED or MF_DISABLED
  bool checked;
  std::vector<menu_item> submenu;  // a pop-up item's items
  bool popup;
};
// A menu as it is built now (empty for a handle that is not a menu).
std::vector<menu_item> menu_items(HMENU menu);
std::size_t live_menus();  // menus made and not yet destroyed, submenus included

// The user's choice when a menu opens: an item by its texts from the top
// ({"Pause", "For 1 hour"}) or by its id; neither: the menu is closed.
struct menu_choice {
  std::vector<std::string> path{};
  UINT command = 0;
};
struct shown_menu {
  HWND owner;
  POINT at;
  UINT flags;
  std::vector<menu_item> items;
  bool owner_in_front;  // the owner's window was the foreground one
  UINT chosen;          // 0: nothing
  std::string refused;  // why a choice could not be made (a greyed item, no such item)
};
// Each opening takes the next queued choice; with none left it asks the
// handler; with no handler the menu is closed.
void choose_menu_item(menu_choice choice);
void set_menu_handler(std::function<menu_choice(const shown_menu& menu)> handler);
std::vector<shown_menu> shown_menus();

// ---- Message boxes (they return at once with the user's answer)
struct message_box {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
  int answer;
  bool answer_refused;  // the scripted answer was not a button of the box
};
// Each box takes the next queued answer (an ID value); with none left it
// asks the handler; with no handler it is its default button. An answer that
// is not one of the box's buttons gives the default button.
void answer_message_box(int answer);
void set_message_box_handler(std::function<int(const message_box& box)> handler);
std::vector<message_box> message_boxes();

// ---- Opening through the shell
struct shell_execution {
  HWND owner;
  std::optional<std::wstring> operation;  // nullopt: a null pointer
  std::wstring file;
  std::optional<std::wstring> parameters;
  std::optional<std::wstring> directory;
  int show;
  INT_PTR result;
};
std::vector<shell_execution> shell_executions();
// ShellExecuteW's results: the queued ones first, in order, then the
// standing one (42 unless set: success).
void queue_shell_execute_results(std::vector<INT_PTR> results);
void set_shell_execute_result(INT_PTR result);

// ---- Sounds
struct played_sound {
  std::wstring sound;  // empty: PlaySoundW(null) stopped the sound
  DWORD flags;
  bool played;  // a file that exists (or a default the flags allow) was played
};
std::vector<played_sound> played_sounds();

// ---- The display's power (power-setting notifications)
enum class display_state { off = 0, on = 1, dimmed = 2 };
// Tells every window registered for the console display state (data: the
// state) and for the monitor power setting (data: 0 off, 1 on or dimmed).
void set_display_state(display_state state);
std::size_t power_registrations();  // not yet unregistered

}  // namespace platform::driver

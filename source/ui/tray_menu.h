// What the tray menu shows, as data: the facts it depends on (signed in, a
// session or timer running, strict, paused, outside the logging hours), the
// greyed status line at its top and which item is shown and enabled. The
// shell turns the model into its menu each time the menu opens; the same
// facts and the Strict Focus lock guard the tray and page commands.
#pragma once

#include <cstdint>
#include <string>

class config;

namespace qv {

// The facts, taken fresh for each use.
struct focus_snapshot {
  bool activated = false;    // the stored keys: never asks the service
  bool signing_out = false;  // the interface's sign-out is under way (the shell sets it)
  bool strict_focus = false;
  bool strict_session = false;
  bool running = false;  // a session or timer the client counts down
  bool is_timer = false;
  bool paused = false;
  bool pausing_allowed = false;
  bool paused_until_tomorrow = false;
  bool outside_schedule = false;
  std::int64_t seconds_remaining = 0;
  std::int64_t seconds_elapsed = 0;
  std::int64_t pause_seconds_left = 0;
};

// The menu, top to bottom; a hidden item takes no place, a disabled one is
// greyed.
struct tray_menu_model {
  std::string status_line;
  bool show_dashboard = false;
  bool show_open_assistant = false;
  bool show_start_focus_session = false;
  bool start_focus_session_enabled = false;
  bool show_stop_focus_session = false;
  bool stop_focus_session_enabled = false;
  bool show_start_timer = false;
  bool start_timer_enabled = false;
  bool show_stop_timer = false;
  bool stop_timer_enabled = false;
  bool show_pause = false;
  bool pause_enabled = false;
  bool show_unpause = false;
  bool show_strict_focus = false;
  bool strict_focus_on = false;
  bool strict_focus_enabled = false;
  bool show_log_in = false;
  bool show_log_out = false;
  bool log_out_enabled = false;
  bool log_out_under_way = false;  // shown greyed as "Logging Out..."
  bool quit_enabled = false;

  bool operator==(const tray_menu_model&) const = default;
};

// The menu's command identifiers.
namespace tray_command {
inline constexpr int quit = 40002;
inline constexpr int pause_15_minutes = 40003;
inline constexpr int pause_1_hour = 40004;
inline constexpr int pause_until_tomorrow = 40005;
inline constexpr int go_to_dashboard = 40006;
inline constexpr int help_center = 40012;
inline constexpr int check_for_updates = 40013;
inline constexpr int refresh_assistant = 40023;
inline constexpr int open_troubleshooting = 40025;
inline constexpr int log_out = 40026;
inline constexpr int focus_15_minutes = 40027;
inline constexpr int focus_30_minutes = 40028;
inline constexpr int focus_1_hour = 40029;
inline constexpr int focus_2_hours = 40030;
inline constexpr int focus_custom = 40031;
inline constexpr int stop_focus_session = 40032;
inline constexpr int unpause = 40033;
inline constexpr int strict_focus = 40034;
inline constexpr int start_timer = 40035;
inline constexpr int log_in = 40036;
inline constexpr int open_assistant = 40037;
inline constexpr int stop_timer = 40038;
}  // namespace tray_command

// The menu items' codes in the client event "menu_selected".
namespace menu_item {
inline constexpr int go_to_dashboard = 0;
inline constexpr int open_assistant = 1;
inline constexpr int start_focus_session = 2;
inline constexpr int stop_focus_session = 3;
inline constexpr int start_timer = 4;
inline constexpr int stop_timer = 5;
inline constexpr int pause = 6;
inline constexpr int unpause = 7;
inline constexpr int strict_focus = 8;
inline constexpr int help_center = 9;
inline constexpr int open_troubleshooting = 10;
inline constexpr int refresh_assistant = 11;
inline constexpr int check_for_updates = 12;
}  // namespace menu_item

// The facts now: the settings, the session as FocusManager holds it (one
// lock) and the clock.
focus_snapshot focus_snapshot_of(const config& cfg);

// A strict focus session (not a timer) runs for a signed-in user: no stop,
// pause, sign-out, quit or turning Strict Focus off.
bool strict_focus_locked(const focus_snapshot& facts);

// "" when signed out; otherwise the pause, timer, session or logging-hours
// state, whole minutes.
std::string tray_status_line(const focus_snapshot& facts);

tray_menu_model tray_menu_model_of(const focus_snapshot& facts);

// The "item" of the client event "menu_selected" for a menu item code;
// "unknown" for any other code.
const char* menu_item_name(int code);

}  // namespace qv

// The user's commands from the tray menu and the assistant page: pause and
// its end, logging through scheduled downtime, focus sessions and timers,
// Strict Focus and quitting. They are members of qv::ui (ui/ui.h), defined
// in commands.cpp; here are the free parts: the session options handed to
// FocusManager and the recording of the menu choice as a client event.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace qv {

// The "option" codes of record_menu_selected.
namespace menu_option {
inline constexpr int none = 0;
inline constexpr int custom = 1;
inline constexpr int until_tomorrow = 2;
inline constexpr int on = 3;
inline constexpr int off = 4;
}  // namespace menu_option

// The options of a focus session started from the tray (its "is_timer" is
// the text "false", as the service has it) and of a timer.
nlohmann::json tray_focus_session_options();
nlohmann::json tray_timer_options();

// Records "menu_selected" with the item's name (menu_item_name) and, unless
// `option` is none, the option's text ("" for an unknown code).
void record_menu_selected(int item, int option);
// Records "menu_selected" with the option "<minutes>_min".
void record_menu_client_event(int item, int minutes);

}  // namespace qv

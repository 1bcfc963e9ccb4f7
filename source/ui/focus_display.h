// The focus-session display: on every tick of the interface it announces a
// session or timer that has started, ends one whose time is up, tells the
// user when a focus session finished, keeps the page's countdown current and
// sets the tray icon's state. The steps work on the interface object's own
// bookkeeping members; qv::ui's members of the same names call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/time_point.h"
#include "tracking/focus_manager.h"
#include "ui/ui.h"

namespace qv::focus_display {

// Tray icon states, the number given to set_tray_icon_state.
inline constexpr int TRAY_STATE_ACTIVE = 0;
inline constexpr int TRAY_STATE_INACTIVE = 1;
inline constexpr int TRAY_STATE_ERROR = 2;
inline constexpr int TRAY_STATE_UNREAD_FEED = 3;
inline constexpr int TRAY_STATE_FOCUS_STATE_ONE = 4;
inline constexpr int TRAY_STATE_FOCUS_SESSION = 5;
inline constexpr int TRAY_STATE_TIMER = 6;

// A page that asked for a session this long before it shows up gets only
// the start sound, not the alert.
inline constexpr std::int64_t page_request_window_ms = 60'000;

// "hh:mm:ss" of a count of seconds (negative counts as 0), each part at
// least two digits; 100 hours or more are cut to the first 8 characters.
std::string clock_text(std::int64_t seconds);

// What a tick shows of the session at `now`; empty unless the session is
// one the client counts down (state type 2).
std::optional<ui::session_display> session_display_of(const FocusManager::session_facts& facts, qv::time_point now);

// "QVX.client.timerTick({...});" for the record, its texts as JSON strings.
std::string timer_tick_script(const ui::session_display& shown);

// The tick's steps, in the order the periodic step calls them.
void detect_started(ui& shell);
void detect_finished(ui& shell);
std::optional<ui::session_display> current();
void display_tray_icon(ui& shell, const std::optional<ui::session_display>& shown);
void send_timer_tick(ui& shell, const std::optional<ui::session_display>& shown);

}  // namespace qv::focus_display

// The tray menu's model: its facts, status line and items.
#include "ui/tray_menu.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "core/time_point.h"
#include "tracking/focus_manager.h"
#include "ui/saturating.h"
#include "ui/ui.h"

namespace qv {
namespace {

// FocusManager's state of a session or timer that the client counts down.
constexpr int counted_down_state = 2;
// A pause that ends this close to the next midnight is a pause until tomorrow.
constexpr std::int64_t tomorrow_margin_seconds = 60;
// The last seconds of a session may always be cut short.
constexpr duration last_seconds = seconds(10);
// During downtime a strict session may be stopped this long after the
// schedule's last stop.
constexpr std::int64_t downtime_stop_window_ms = 300'000;
constexpr std::int64_t ticks_per_millisecond = 10'000;

// Whole seconds from `from` to `to`, truncated toward zero.
std::int64_t whole_seconds(time_point from, time_point to) { return saturating_sub(to, from) / ticks_per_second; }

// Minutes rounded up, 0 for none; written so that no count can overflow.
std::int64_t minutes_up(std::int64_t seconds) { return seconds > 0 ? seconds / 60 + (seconds % 60 != 0 ? 1 : 0) : 0; }
std::int64_t minutes_down(std::int64_t seconds) { return seconds > 0 ? seconds / 60 : 0; }

}  // namespace

focus_snapshot focus_snapshot_of(const config& cfg) {
  focus_snapshot facts;
  facts.activated = cfg.is_authenticated();
  facts.strict_focus = cfg.strict_focus.get();
  const FocusManager::session_facts session = FocusManager::instance().getSessionFacts();
  facts.running = session.state_type == counted_down_state;
  facts.strict_session = facts.running && session.strict_focus;
  facts.is_timer = facts.running && session.is_timer;
  const time_point paused_until = cfg.paused_until.get();
  facts.paused = now() < paused_until;
  facts.pausing_allowed = cfg.pausing_allowed.get();
  facts.outside_schedule = !cfg.is_within_logging_schedule() && !(now() < cfg.logging_schedule_override_until.get());
  // One reading for both counts, so they add up to the session's length.
  const time_point at = now();
  facts.seconds_remaining = session.end_time ? whole_seconds(at, *session.end_time) : 0;
  facts.seconds_elapsed = session.start_time ? whole_seconds(*session.start_time, at) : 0;
  if (facts.paused) {
    const std::int64_t from_midnight = whole_seconds(midnight(), paused_until);
    facts.paused_until_tomorrow = -tomorrow_margin_seconds < from_midnight && from_midnight < tomorrow_margin_seconds;
    facts.pause_seconds_left = whole_seconds(now(), paused_until);
  }
  return facts;
}

bool strict_focus_locked(const focus_snapshot& facts) {
  return facts.activated && (facts.strict_focus || facts.strict_session) && facts.running && !facts.is_timer;
}

std::string tray_status_line(const focus_snapshot& facts) {
  if (!facts.activated) return "";
  if (facts.paused && facts.paused_until_tomorrow) return "Paused until tomorrow";
  if (facts.paused) return "Paused: " + std::to_string(minutes_up(facts.pause_seconds_left)) + " min left";
  if (facts.is_timer) return "Timer: " + std::to_string(minutes_down(facts.seconds_elapsed)) + " min";
  if (facts.running) return "Focus Session: " + std::to_string(minutes_up(facts.seconds_remaining)) + " min left";
  if (facts.outside_schedule) return "Outside logging hours";
  return "No session running";
}

tray_menu_model tray_menu_model_of(const focus_snapshot& facts) {
  const bool locked = strict_focus_locked(facts);
  const bool focus_running = facts.running && !facts.is_timer;
  const bool may_start = !facts.running && !facts.paused;
  tray_menu_model model;
  model.status_line = tray_status_line(facts);
  model.show_dashboard = facts.activated;
  model.show_open_assistant = facts.activated;
  model.show_start_focus_session = facts.activated && !focus_running;
  model.start_focus_session_enabled = may_start;
  model.show_stop_focus_session = facts.activated && focus_running;
  model.stop_focus_session_enabled = !locked;
  model.show_start_timer = facts.activated && !facts.is_timer;
  model.start_timer_enabled = may_start;
  model.show_stop_timer = facts.activated && facts.is_timer;
  model.stop_timer_enabled = true;
  model.show_pause = facts.activated && facts.pausing_allowed && !facts.paused;
  model.pause_enabled = !facts.running;
  model.show_unpause = facts.activated && facts.paused;
  model.show_strict_focus = facts.activated;
  model.strict_focus_on = facts.strict_focus;
  model.strict_focus_enabled = !(locked && facts.strict_focus);
  model.show_log_in = !facts.activated;
  model.show_log_out = facts.activated;
  model.log_out_enabled = !locked && !facts.signing_out;
  model.log_out_under_way = facts.activated && facts.signing_out;
  model.quit_enabled = !locked;
  return model;
}

const char* menu_item_name(int code) {
  // By code, from 0.
  static constexpr std::array<const char*, 13> names = {
      "go_to_dashboard",
      "open_assistant",
      "start_focus_session",
      "stop_focus_session",
      "start_timer",
      "stop_timer",
      "pause",
      "unpause",
      "strict_focus",
      "help_center",
      "open_troubleshooting",
      "refresh_assistant",
      "check_for_updates",
  };
  if (code < 0 || static_cast<std::size_t>(code) >= names.size()) return "unknown";
  return names[static_cast<std::size_t>(code)];
}

bool ui::is_stop_refused() {
  if (!strict_focus_locked(focus_snapshot_of(*cfg))) return false;
  const FocusManager::session_facts session = FocusManager::instance().getSessionFacts();
  if (session.end_time && !(now() < saturating_sub(*session.end_time, last_seconds))) return false;
  if (cfg->is_within_logging_schedule()) return true;
  if (now() < cfg->logging_schedule_override_until.get()) return true;
  const std::int64_t stop_ms = schedule_stop_ms.load();
  if (stop_ms == 0) return true;
  // In downtime, only in the first minutes after the schedule's last stop.
  return now() / ticks_per_millisecond >= saturating_add(stop_ms, downtime_stop_window_ms);
}

}  // namespace qv

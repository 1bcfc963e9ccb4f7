// The interface's own commands (pause, schedule, focus, Strict Focus, quit), whoever asks.
#include "ui/commands.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "network/client_events.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/saturating.h"
#include "ui/tray_menu.h"
#include "ui/ui.h"

namespace qv {
namespace {

constexpr int counted_down_state = 2;
constexpr int timer_seconds = 86'400;
// The last seconds of a session: it ends by itself, and its finished notice stays.
constexpr duration last_seconds = seconds(10);

void play_sound_for(ui& shell, const std::string& message) {
  const std::string sound = shell.play_sound_for_message(message);
  if (!sound.empty()) shell.play_sound(sound);
}

// now + minutes, without overflow.
time_point minutes_from_now(int minutes) {
  return saturating_add(now(), static_cast<std::int64_t>(minutes) * 60 * ticks_per_second);
}

// FocusManager counts in int seconds; a length past that range is cut to it.
int session_seconds(int minutes) {
  const std::int64_t seconds = static_cast<std::int64_t>(minutes) * 60;
  return static_cast<int>(std::clamp<std::int64_t>(seconds, INT_MIN, INT_MAX));
}

const char* option_text(int option) {
  switch (option) {
    case menu_option::custom:
      return "custom";
    case menu_option::until_tomorrow:
      return "until_tomorrow";
    case menu_option::on:
      return "on";
    case menu_option::off:
      return "off";
    default:
      return "";
  }
}

}  // namespace

nlohmann::json tray_focus_session_options() {
  return {{"duration_unit", "minutes"}, {"focus_session_block_apps_sites", true}, {"is_timer", "false"}};
}

nlohmann::json tray_timer_options() {
  return {{"duration_unit", "minutes"},
          {"focus_session_block_apps_sites", false},
          {"focus_session_block_comms", false},
          {"is_timer", true}};
}

void record_menu_selected(int item, int option) {
  nlohmann::json details = {{"item", menu_item_name(item)}};
  if (option != menu_option::none) details["option"] = option_text(option);
  client_events::record("menu_selected", std::move(details));
}

void record_menu_client_event(int item, int minutes) {
  client_events::record("menu_selected",
                        {{"item", menu_item_name(item)}, {"option", std::to_string(minutes) + "_min"}});
}

void ui::send_strict_focus_setting() {
  send_javascript(std::string("if (QVX.client.setStrictFocus) { QVX.client.setStrictFocus(") +
                  (config::instance().strict_focus.get() ? "true" : "false") + "); }");
}

void ui::send_focus_end_notify_setting() {
  send_javascript(std::string("QVX.client.setFocusEndNotify(") +
                  (config::instance().focus_end_notify.get() ? "true" : "false") + ");");
}

bool ui::refuse_pause_during_session() {
  const focus_snapshot facts = focus_snapshot_of(*cfg);
  if (!facts.running) return false;
  if (strict_focus_locked(facts))
    on_strict_focus_refused("pause Quorvel");
  else
    queue_alert_message(std::string("You can pause Quorvel after you stop this ") +
                        (facts.is_timer ? "timer." : "Focus Session."));
  // The page undoes its pause switch when it gets the unchanged state.
  sent_logging_state.clear();
  return true;
}

void ui::on_start_pause(int minutes) {
  if (!cfg->pausing_allowed.get()) {
    debug_log::write("[ui:on_start_pause] Pausing is not allowed; not pausing", LOG_ERRORS);
    sent_logging_state.clear();
    return;
  }
  if (refuse_pause_during_session()) return;
  debug_log::write("[ui:on_start_pause] Pausing Quorvel for " + std::to_string(minutes) + " minutes", LOG_ERRORS);
  user_ended_pause = false;
  play_sound_for(*this, "Quorvel will now pause for " + std::to_string(minutes) + " minutes.");
  cfg->paused_until.set(minutes_from_now(minutes));
  cfg->save();
}

void ui::on_start_pause_until_tomorrow() {
  if (!cfg->pausing_allowed.get()) {
    debug_log::write("[ui:on_start_pause_until_tomorrow] Pausing is not allowed; not pausing", LOG_ERRORS);
    sent_logging_state.clear();
    return;
  }
  if (refuse_pause_during_session()) return;
  debug_log::write("[ui:on_start_pause_until_tomorrow] Pausing Quorvel until tomorrow", LOG_ERRORS);
  user_ended_pause = false;
  play_sound_for(*this, "Quorvel will now pause until tomorrow.");
  cfg->paused_until.set(midnight());
  cfg->save();
}

void ui::on_end_pause() {
  debug_log::write("[ui:on_end_pause] Unpausing Quorvel.", LOG_ERRORS);
  if (now() < cfg->paused_until.get()) {
    // The tick that sees the pause gone raises no alert then.
    user_ended_pause = true;
    play_sound_for(*this, get_text_for_key("alert_message_pause_ended"));
  }
  cfg->paused_until.set(now() - seconds(1));
  cfg->save();
}

void ui::on_start_logging_schedule_override() {
  if (cfg->is_within_logging_schedule()) {
    debug_log::write("[ui:on_start_logging_schedule_override] Not in scheduled downtime, ignoring.", LOG_ERRORS);
    sent_logging_state.clear();
    return;
  }
  time_point until = saturating_add(now(), hours(24));
  if (const auto start = cfg->next_logging_schedule_time(cfg->logging_scheduled_start_hour.get());
      start && *start < until)
    until = *start;
  debug_log::write("[ui:on_start_logging_schedule_override] Logging through scheduled downtime until " +
                       time_to_simple_string(until),
                   LOG_ERRORS);
  cfg->logging_schedule_override_until.set(until);
  cfg->save();
}

void ui::on_user_ended_session() {
  const FocusManager::session_facts session = FocusManager::instance().getSessionFacts();
  if (session.state_type != counted_down_state) return;
  if (!session.is_timer && session.end_time && !(now() < saturating_sub(*session.end_time, last_seconds))) return;
  user_ended_session = true;
  play_sound_for(*this, "Focus session ended.");
}

void ui::on_menu_start_focus_session(int minutes) {
  FocusManager::instance().startSession(session_seconds(minutes), tray_focus_session_options(),
                                        &ui::push_global_state_to_page);
}

void ui::on_menu_custom_focus_session() {
  ui_event event;
  event.type = UI_EVENT_OPEN_FOCUS_SESSION;
  queue_event(event);
}

void ui::on_menu_start_timer() {
  FocusManager::instance().startSession(timer_seconds, tray_timer_options(), &ui::push_global_state_to_page);
}

void ui::on_menu_stop_session() {
  if (is_stop_refused()) {
    on_strict_focus_refused("stop it");
    return;
  }
  on_user_ended_session();
  FocusManager::instance().stopSession();
  send_javascript("QVX.client.swapFocus(false);");
}

void ui::on_strict_focus_refused(const std::string& what) {
  debug_log::write("[ui::on_strict_focus_refused] Refused while Strict Focus is locked: " + what, LOG_USER_INTERFACE);
  queue_alert_message("Strict Focus is on. You can " + what + " when this Focus Session ends.");
}

void ui::on_strict_focus_toggle(bool on) {
  if (!on && strict_focus_locked(focus_snapshot_of(*cfg))) {
    on_strict_focus_refused("turn off Strict Focus");
    // The page's switch goes back.
    send_strict_focus_setting();
    return;
  }
  if (on != cfg->strict_focus.get()) {
    // The pending upload first: the puller may run between the two.
    cfg->strict_focus_upload.set(on ? 1 : 0);
    cfg->strict_focus.set(on);
    cfg->save();
    // The change is uploaded at once rather than at the next pull.
    windows_daemon::instance()->wake_pulling();
  }
  send_strict_focus_setting();
}

void ui::on_quit() {
  // No exception for the session's last seconds or downtime here.
  if (strict_focus_locked(focus_snapshot_of(*cfg))) {
    on_strict_focus_refused("quit Quorvel");
    return;
  }
  if (sign_out_under_way()) {
    // The sign-out's pass and reset end first, as when they held this thread.
    debug_log::write("[ui::on_quit] Quitting once the sign-out has ended.", LOG_USER_INTERFACE);
    quit_after_sign_out_ = true;
    return;
  }
  quit();
}

void ui::on_session_end() {
  debug_log::write("[ui::on_session_end] The Windows session ends; the activity buffer is written, uploads wait",
                   LOG_ALWAYS);
  if (const auto daemon = windows_daemon::existing()) daemon->end_session();
  quit();
}

void ui::on_primary_click_changed(bool opens_menu) {
  if (opens_menu == cfg->primary_click_opens_menu.get()) return;
  cfg->primary_click_opens_menu.set(opens_menu);
  cfg->save();
  client_events::record("menu_primary_click_changed", {{"primary_click_opens", opens_menu ? "menu" : "assistant"}});
}

bool ui::on_tray_command(int id) {
  switch (id) {
    case tray_command::pause_15_minutes:
    case tray_command::pause_1_hour: {
      const int minutes = id == tray_command::pause_15_minutes ? 15 : 60;
      record_menu_client_event(menu_item::pause, minutes);
      on_start_pause(minutes);
      return true;
    }
    case tray_command::pause_until_tomorrow:
      record_menu_selected(menu_item::pause, menu_option::until_tomorrow);
      on_start_pause_until_tomorrow();
      return true;
    case tray_command::unpause:
      record_menu_selected(menu_item::unpause, menu_option::none);
      on_end_pause();
      return true;
    case tray_command::focus_15_minutes:
    case tray_command::focus_30_minutes:
    case tray_command::focus_1_hour:
    case tray_command::focus_2_hours: {
      const int minutes = id == tray_command::focus_15_minutes   ? 15
                          : id == tray_command::focus_30_minutes ? 30
                          : id == tray_command::focus_1_hour     ? 60
                                                                 : 120;
      record_menu_client_event(menu_item::start_focus_session, minutes);
      on_menu_start_focus_session(minutes);
      return true;
    }
    case tray_command::focus_custom:
      record_menu_selected(menu_item::start_focus_session, menu_option::custom);
      on_menu_custom_focus_session();
      return true;
    case tray_command::stop_focus_session:
      record_menu_selected(menu_item::stop_focus_session, menu_option::none);
      on_menu_stop_session();
      return true;
    case tray_command::start_timer:
      record_menu_selected(menu_item::start_timer, menu_option::none);
      on_menu_start_timer();
      return true;
    case tray_command::stop_timer:
      record_menu_selected(menu_item::stop_timer, menu_option::none);
      on_menu_stop_session();
      return true;
    case tray_command::strict_focus: {
      const bool on = !cfg->strict_focus.get();
      record_menu_selected(menu_item::strict_focus, on ? menu_option::on : menu_option::off);
      on_strict_focus_toggle(on);
      return true;
    }
    case tray_command::quit:
      on_quit();
      return true;
    default:
      return false;
  }
}

}  // namespace qv

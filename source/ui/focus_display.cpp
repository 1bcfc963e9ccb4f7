// The focus-session display's tick: announcing, ending and showing sessions and timers.
#include "ui/focus_display.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/logging_active.h"
#include "ui/steady_ms.h"

namespace qv::focus_display {
namespace {

constexpr int focus_session_state = 2;

// Time arithmetic that saturates: a hand-set or corrupt end time must not
// wrap a count of seconds into its opposite.
qv::time_point shifted(qv::time_point t, qv::duration by) {
  qv::time_point result = 0;
  if (__builtin_add_overflow(t, by, &result))
    return by > 0 ? std::numeric_limits<qv::time_point>::max() : std::numeric_limits<qv::time_point>::min();
  return result;
}

// Whole seconds from `from` to `to`, rounded toward zero, never below 0.
std::int64_t seconds_from(qv::time_point from, qv::time_point to) {
  qv::duration span = 0;
  if (__builtin_sub_overflow(to, from, &span)) span = to > from ? std::numeric_limits<qv::duration>::max() : 0;
  return span > 0 ? span / qv::ticks_per_second : 0;
}

std::string two_digits(std::int64_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

void play_sound_for(ui& shell, const std::string& message) {
  const std::string sound = shell.play_sound_for_message(message);
  if (!sound.empty()) shell.play_sound(sound);
}

}  // namespace

std::string clock_text(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  std::string text =
      two_digits(seconds / 3600) + ":" + two_digits(seconds % 3600 / 60) + ":" + two_digits(seconds % 60);
  if (text.size() > 8) text.resize(8);
  return text;
}

std::optional<ui::session_display> session_display_of(const FocusManager::session_facts& facts, qv::time_point now) {
  if (facts.state_type != focus_session_state) return std::nullopt;
  ui::session_display shown;
  shown.is_timer = facts.is_timer;
  shown.seconds_remaining = facts.end_time ? seconds_from(now, *facts.end_time) : 0;
  shown.seconds_since_start = facts.start_time ? seconds_from(*facts.start_time, now) : 0;
  shown.display = clock_text(shown.is_timer ? shown.seconds_since_start : shown.seconds_remaining);
  shown.kind = shown.is_timer ? "timer" : "focus_session";
  if (!shown.is_timer) {
    // Each part is at most about 9.2e11 seconds, so the sum cannot overflow.
    const std::int64_t whole = shown.seconds_since_start + shown.seconds_remaining;
    if (whole > 0) shown.percent_complete = static_cast<double>(shown.seconds_since_start) / static_cast<double>(whole);
  }
  return shown;
}

std::string timer_tick_script(const ui::session_display& shown) {
  const nlohmann::json tick = {{"kind", shown.kind},
                               {"display", shown.display},
                               {"secondsRemaining", shown.seconds_remaining},
                               {"secondsSinceStart", shown.seconds_since_start},
                               {"percentComplete", shown.percent_complete}};
  return "QVX.client.timerTick(" + tick.dump() + ");";
}

void detect_started(ui& shell) {
  FocusManager& focus = FocusManager::instance();
  const FocusManager::session_facts facts = focus.getSessionFacts();
  if (facts.state_type != focus_session_state) {
    shell.session_start_seen = false;
    return;
  }
  if (!shell.session_start_seen) {
    shell.session_start_seen = true;
    const std::string text = facts.is_timer ? "Timer started." : "Focus session started.";
    const std::int64_t requested = shell.page_session_request_ms.exchange(0);
    // The page that asked for the session shows it itself: a sound is enough.
    if (requested != 0 && steady_ms() - requested < page_request_window_ms)
      play_sound_for(shell, text);
    else
      shell.queue_alert_message(text);
    return;
  }
  if (!facts.end_time || !(qv::now() < *facts.end_time)) {
    shell.session_start_seen = false;
    focus.stopSession();
    ui::send_javascript("QVX.client.swapFocus(false);");
  }
}

void detect_finished(ui& shell) {
  const FocusManager::session_facts facts = FocusManager::instance().getSessionFacts();
  if (facts.state_type == focus_session_state) {
    // Timers never get a finished notice.
    shell.watched_session_end = facts.is_timer ? std::nullopt : facts.end_time;
    shell.user_ended_session.exchange(false);
    return;
  }
  if (!shell.watched_session_end) {
    shell.user_ended_session.exchange(false);
    return;
  }
  const qv::time_point end = *shell.watched_session_end;
  const qv::time_point now = qv::now();
  shell.watched_session_end.reset();
  if (shell.user_ended_session.exchange(false)) return;
  // Stopped well before its end, or noticed too late (after a sleep).
  if (now < shifted(end, -qv::seconds(10)) || !(now < shifted(end, qv::seconds(300)))) return;
  debug_log::write("[ui::detect_focus_session_finished] Focus Session finished", LOG_USER_INTERFACE);
  if (!shell.cfg->focus_end_notify.get()) return;
  shell.show_assistant_window();
  play_sound_for(shell, "Focus session ended.");
  ui::send_javascript("QVX.client.focusSessionCompleted();");
}

std::optional<ui::session_display> current() {
  return session_display_of(FocusManager::instance().getSessionFacts(), qv::now());
}

void display_tray_icon(ui& shell, const std::optional<ui::session_display>& shown) {
  const config& settings = *shell.cfg;
  if (!is_logging_active(settings, qv::now())) {
    if (shell.get_tray_icon_state() != TRAY_STATE_INACTIVE) shell.set_tray_icon_state(TRAY_STATE_INACTIVE);
    return;
  }
  if (shown) {
    shell.set_tray_icon_for_session(*shown);
    return;
  }
  int state = TRAY_STATE_ACTIVE;
  if (FocusManager::instance().isStateTypeOne())
    state = TRAY_STATE_FOCUS_STATE_ONE;
  else if (settings.status_error.get() == 1)
    state = TRAY_STATE_ERROR;
  else if (settings.web_notifications_unread.get())
    state = TRAY_STATE_UNREAD_FEED;
  if (shell.get_tray_icon_state() != state) shell.set_tray_icon_state(state);
}

void send_timer_tick(ui& shell, const std::optional<ui::session_display>& shown) {
  // Cleared whenever nothing is sent, so the first visible tick sends at once.
  if (!shown || !shell.assistant_ready || !shell.is_assistant_window_visible()) {
    shell.sent_timer_tick.clear();
    return;
  }
  std::string tick = shown->kind + ":" + shown->display;
  if (tick == shell.sent_timer_tick) return;
  shell.sent_timer_tick = std::move(tick);
  ui::send_javascript(timer_tick_script(*shown));
}

}  // namespace qv::focus_display

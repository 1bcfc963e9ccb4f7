// The status text, offline-time prompt, scheduled-downtime opening and the page's logging state.
#include "ui/logging_status.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "core/windows/windows_system.h"
#include "tracking/focus_manager.h"
#include "ui/ui.h"

namespace qv {
namespace {

constexpr std::int64_t ticks_per_millisecond = 10'000;
// An absence this long is not offered for entry as offline time.
constexpr std::int64_t longest_offered_absence_seconds = 4 * 3600;
// The closing of the schedule counts as "just now" in this window around it.
constexpr duration closing_early = seconds(10);
constexpr duration closing_late = seconds(300);
// Idle times above this are taken as this; the tick count wraps far sooner.
constexpr double longest_idle_seconds = 1e9;

nlohmann::json milliseconds_or_null(std::optional<time_point> at) {
  if (!at) return nullptr;
  return *at / ticks_per_millisecond;
}

// a - b without overflow, capped at the 64-bit range.
std::int64_t capped_difference(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  if (b < 0 && a > most + b) return most;
  if (b > 0 && a < least + b) return least;
  return a - b;
}

// The idle time as read, cleaned of what a broken reading could give.
double read_idle_seconds() {
  const double idle = windows_system::get_idle_seconds();
  if (!(idle >= 0)) return 0;  // also NaN
  return idle < longest_idle_seconds ? idle : longest_idle_seconds;
}

bool focus_session_running() {
  FocusManager& focus = FocusManager::instance();
  std::lock_guard lock(focus.mutex);
  return focus.state_type == 2;
}

}  // namespace

std::string logging_state_json(const config& cfg, time_point at) {
  const time_point paused_until = cfg.paused_until.get();
  const time_point override_until = cfg.logging_schedule_override_until.get();
  std::string state = "logging";
  if (!cfg.logging_enabled.get())
    state = "disabled_by_admin";
  else if (at < paused_until)
    state = "paused";
  else if (!cfg.is_within_logging_schedule() && !(at < override_until))
    state = "scheduled_downtime";

  nlohmann::json object;
  object["state"] = state;
  object["paused_until"] = milliseconds_or_null(at < paused_until ? std::optional(paused_until) : std::nullopt);
  object["schedule_override_until"] =
      milliseconds_or_null(at < override_until ? std::optional(override_until) : std::nullopt);
  object["next_schedule_start"] =
      milliseconds_or_null(cfg.next_logging_schedule_time(cfg.logging_scheduled_start_hour.get()));
  object["next_schedule_stop"] =
      milliseconds_or_null(cfg.next_logging_schedule_time(cfg.logging_scheduled_stop_hour.get()));
  return object.dump();
}

std::string script_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ui::update_status_text() {
  debug_log::write("[ui:update_status_text]", LOG_USER_INTERFACE);
  if (debug_log::enabled(LOG_USER_INTERFACE))
    debug_log::write("[ui:update_status_text]Status = " + shown_status, LOG_USER_INTERFACE);
  // From the stored keys: a sign-in here would be a service call on the
  // interface thread.
  const bool activated = cfg->is_authenticated();
  if (cfg->status_message.read([](const std::string& m) { return m.empty(); })) {
    cfg->status_message.set(
        get_text_for_key(activated ? "status_message_activation_success" : "status_message_activation_incomplete"));
    cfg->status_error.set(0);
  }
  if (activated && !is_logging_active(*cfg, qv::now())) {
    if (cfg->logging_enabled.get()) {
      status_was_paused = true;
      cfg->status_message.set(get_text_for_key("status_message_is_paused"));
    } else {
      cfg->status_message.set(get_text_for_key("status_message_disabled_by_admin"));
    }
    cfg->status_error.set(0);
  } else if (status_was_paused) {
    cfg->status_message.set(get_text_for_key("status_message_was_paused"));
    cfg->status_error.set(0);
    status_was_paused = false;
  }

  // Compared in place: most ticks change nothing.
  if (cfg->status_message.read([&](const std::string& m) { return m == shown_status; })) return;
  shown_status = cfg->status_message.get();
  debug_log::write("[ui:update_status_text]Change status to = " + shown_status, LOG_USER_INTERFACE);
  if (!shown_status.empty()) send_javascript("QVX.client.dataStatus(" + script_string(shown_status) + ");");
}

void ui::display_offline_time() {
  if (!cfg->offline_time_enabled.get() || !is_logging_active(*cfg, qv::now()) || cfg->idle_exempt_in_front.get() ||
      focus_session_running())
    return;
  const double idle = read_idle_seconds();
  const auto idle_seconds = static_cast<std::int64_t>(idle);
  const std::int64_t away_threshold = cfg->idle_time_away.get();

  if (offline_prompt_armed && idle_seconds < away_threshold) {
    // Disarmed first: a start that cannot be written must not prompt on every tick.
    const time_point start = offline_idle_start;
    offline_prompt_armed = false;
    offline_idle_start = invalid_time();
    try {
      send_javascript("QVX.client.openOfflineTimeWindow(" + script_string(time_to_api_string(start)) + ");");
    } catch (const std::runtime_error& failure) {
      debug_log::write(std::string("[ui:display_offline_time] no offline-time prompt: ") + failure.what(), LOG_ERRORS);
      return;
    }
    show_assistant_window();
    return;
  }

  if (idle_seconds > away_threshold) {
    const time_point current = qv::now();
    std::int64_t away_seconds = idle_seconds;
    if (offline_idle_start == invalid_time())
      offline_idle_start = capped_difference(current, static_cast<std::int64_t>(idle * ticks_per_second));
    else
      away_seconds = capped_difference(current, offline_idle_start) / ticks_per_second;
    if (away_seconds < longest_offered_absence_seconds) {
      offline_prompt_armed = true;
    } else {
      offline_prompt_armed = false;
      offline_idle_start = invalid_time();
    }
  }
}

void ui::open_assistant_at_scheduled_downtime() {
  if (cfg->is_within_logging_schedule()) {
    next_schedule_stop = cfg->next_logging_schedule_time(cfg->logging_scheduled_stop_hour.get());
    if (next_schedule_stop) schedule_stop_ms.store(*next_schedule_stop / ticks_per_millisecond);
    return;
  }
  if (!next_schedule_stop) return;
  // Once per closing, whether or not the assistant opens.
  const time_point stop = *next_schedule_stop;
  next_schedule_stop.reset();
  const time_point current = qv::now();
  if (!cfg->logging_enabled.get() || current < cfg->paused_until.get() ||
      current < cfg->logging_schedule_override_until.get())
    return;
  if (current < stop - closing_early || !(current < stop + closing_late)) return;
  if (!(static_cast<std::int64_t>(read_idle_seconds()) < cfg->idle_time_away.get())) return;
  debug_log::write("[ui:open_assistant_at_scheduled_downtime] Logging schedule stopped logging, showing the assistant",
                   LOG_USER_INTERFACE);
  send_logging_state_if_needed();
  ui_event event;
  event.type = UI_EVENT_OPEN_ASSISTANT;
  queue_event(event);
}

void ui::send_logging_state_if_needed() {
  if (!assistant_ready) {
    sent_logging_state.clear();
    return;
  }
  std::string text = logging_state_json(*cfg, qv::now());
  if (text == sent_logging_state) return;
  sent_logging_state = std::move(text);
  debug_log::write("[ui:send_logging_state_if_needed] " + sent_logging_state, LOG_USER_INTERFACE);
  send_javascript("QVX.client.setLoggingState(" + sent_logging_state + ");");
}

}  // namespace qv

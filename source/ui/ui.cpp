// qv::ui: the instance, its queues and the interface's periodic step.
#include "ui/ui.h"

#include <stdexcept>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/service_urls.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "core/version.h"
#include "tracking/focus_manager.h"
#include "ui/assistant_page_address.h"
#include "ui/focus_display.h"
#include "ui/notification_sounds.h"
#include "ui/page_data_script.h"

namespace qv {
namespace {

// The process-wide object. Published through an atomic pointer, so later
// calls of instance() take no lock; the lock only serialises its creation
// and its replacement in tests.
std::atomic<ui*> current_ui{nullptr};
std::mutex creation_mutex;
std::atomic<ui::shell_maker> installed_shell_maker{nullptr};

// Registered at the first creation; deletes the object at process exit.
struct ui_owner {
  std::unique_ptr<ui> object;
  ~ui_owner() {
    current_ui.store(nullptr);
    object.reset();
  }
};

ui_owner& owner() {
  static ui_owner holder;
  return holder;
}

std::atomic<std::uint64_t> display_alerts_calls{0};

}  // namespace

ui::ui() : cfg(&config::instance()), offline_idle_start(invalid_time()) {
  debug_log::write("[common_ui]ctor", LOG_CDTOR);
}

ui::~ui() { debug_log::write("[common_ui]dtor", LOG_CDTOR); }

// The sign-in's steps reach instance() (the configuration pull, the page's
// refresh): they end while it still names this object.
void ui::end_background_work() { link_sign_in_.stop(); }

void ui::set_shell_maker(shell_maker make) { installed_shell_maker.store(make); }

ui* ui::instance() {
  if (ui* existing = current_ui.load(std::memory_order_acquire)) return existing;
  std::lock_guard lock(creation_mutex);
  if (ui* existing = current_ui.load(std::memory_order_acquire)) return existing;
  const shell_maker make = installed_shell_maker.load();
  if (!make) throw std::logic_error("[ui::instance] no user-interface shell is installed");
  std::unique_ptr<ui> made = make();
  ui_owner& holder = owner();
  holder.object = std::move(made);
  ui* created = holder.object.get();
  // Published before InitInstance, so the shell's set-up can reach it.
  current_ui.store(created, std::memory_order_release);
  created->InitInstance();
  return created;
}

void ui::set_instance_for_tests(std::unique_ptr<ui> replacement) {
  // The old object's threads end while it is still the instance: one of them
  // asking instance() in between would otherwise make a new shell.
  if (ui* existing = current_ui.load(std::memory_order_acquire)) {
    existing->end_background_work();
    existing->end_interface_tasks();
  }
  std::unique_ptr<ui> replaced;
  {
    std::lock_guard lock(creation_mutex);
    ui_owner& holder = owner();
    current_ui.store(replacement.get(), std::memory_order_release);
    replaced = std::move(holder.object);
    holder.object = std::move(replacement);
  }
  // Outside the lock, as in release_instance.
  replaced.reset();
}

void ui::release_instance() {
  if (ui* existing = current_ui.load(std::memory_order_acquire)) {
    existing->end_background_work();
    existing->end_interface_tasks();
  }
  std::unique_ptr<ui> released;
  {
    std::lock_guard lock(creation_mutex);
    current_ui.store(nullptr, std::memory_order_release);
    released = std::move(owner().object);
  }
  // Outside the lock: the shell's destructor may log and ask for settings.
  released.reset();
}

void ui::send_javascript(std::string script) {
  ui_event event;
  event.type = UI_EVENT_SEND_JS;
  event.javascript = std::move(script);
  instance()->queue_event(event);
}

void ui::push_global_state_to_page(QVCore::Network::API::UserGlobalState ugs) {
  send_javascript("QVX.client.setGlobalState( " + ugs.raw_json + " )");
}

std::string ui::key_injection_script(bool dark_mode) {
  const config& settings = config::instance();
  return page_data_script(settings.data_key.get(), settings.ui_sounds_on.get(), assistant_page_url(), dashboard_url(),
                          dark_mode);
}

void ui::queue_event(const ui_event& event) {
  std::lock_guard lock(event_mutex);
  while (events.size() >= max_queued) events.pop_front();
  events.push_back(event);
  debug_log::write(
      "[QVALERT] ui::queue_event(\"" + std::to_string(event.type) + "\") size is now: " + std::to_string(events.size()),
      LOG_USER_INTERFACE);
}

ui_event ui::pop_event() {
  std::lock_guard lock(event_mutex);
  if (events.empty()) return ui_event{};
  ui_event event = std::move(events.front());
  events.pop_front();
  return event;
}

void ui::queue_alert_message(std::string text) {
  debug_log::write("Join Meeting: Queued Alert Message", LOG_USER_3);
  std::lock_guard lock(alert_mutex);
  while (alerts.size() >= max_queued) alerts.pop_front();
  alerts.push_back(std::move(text));
  debug_log::write(
      "[QVALERT] ui::queue_alert_message(\"" + alerts.back() + "\") size is now: " + std::to_string(alerts.size()),
      LOG_USER_INTERFACE);
}

void ui::display_alerts() {
  const std::uint64_t call_count = ++display_alerts_calls;
  std::string text;
  {
    std::lock_guard lock(alert_mutex);
    if (!alerts.empty()) {
      text = std::move(alerts.front());
      alerts.pop_front();
    }
  }
  if (text.empty()) return;
  // Alerts that come while logging is off or paused are lost.
  if (!cfg->logging_enabled.get() || qv::now() < cfg->paused_until.get()) return;
  debug_log::write(
      "[QVALERT] ui::display_alerts() is showing alert: \"" + text + "\" on callCount: " + std::to_string(call_count),
      LOG_ERRORS);
  ux_display_alert_message(text);
}

void ui::handle_ugs_event(QVCore::Network::API::UserGlobalState ugs) {
  if (qv::now() < cfg->paused_until.get()) {
    debug_log::write("[ui::handle_ugs_event] Not starting Vantorel because Quorvel is paused.",
                     LOG_NETWORK | LOG_USER_INTERFACE);
    return;
  }
  FocusManager::instance().respondToUGS(ugs);
  send_javascript("QVX.client.setGlobalState( " + ugs.raw_json + " )");
}

std::string ui::play_sound_for_message(std::string message) {
  if (!cfg->ui_sounds_on.get()) return "";
  return notification_sound_for(message);
}

namespace {

// One step of the periodic step: what it throws is logged and the rest of
// the tick still runs.
template <class Step>
void run_step(const char* name, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    debug_log::write(std::string("[ui::event_handler] ") + name + " failed: " + e.what(), LOG_ERRORS);
  } catch (...) {
    debug_log::write(std::string("[ui::event_handler] ") + name + " failed", LOG_ERRORS);
  }
}

}  // namespace

void ui::mark_initialized() {
  initialized = true;
  cfg->last_version_launched.set(qv::version);
  cfg->save();
  if (!cfg->is_authenticated()) show_assistant_window();
}

void ui::expire_logging_schedule_override() {
  const duration day = hours(24);
  time_point at = now();
  const time_point paused_until = cfg->paused_until.get();
  if (paused_until < at && at - paused_until < day) {
    cfg->paused_until.set(at - day);
    cfg->save();
  }
  at = now();
  const time_point override_until = cfg->logging_schedule_override_until.get();
  if (override_until < at && at - override_until < day) {
    cfg->logging_schedule_override_until.set(at - day);
    cfg->save();
  } else if (override_until > at && override_until - at > day) {
    debug_log::write("[ui:expire_logging_schedule_override] Override was more than 24 hours out, ending it",
                     LOG_ERRORS);
    cfg->logging_schedule_override_until.set(at - day);
    cfg->save();
  }
}

void ui::check_unpause_alert() {
  const bool paused = now() < cfg->paused_until.get();
  if (paused && !pause_seen) {
    pause_seen = true;
  } else if (!paused && pause_seen) {
    if (!user_ended_pause.exchange(false)) queue_alert_message(get_text_for_key("alert_message_pause_ended"));
    pause_seen = false;
    send_javascript("QVX.client.swapPause(false);");
  }
}

int ui::event_handler() {
  // One look at the level a tick: most ticks write none of these lines.
  const bool traced = debug_log::enabled(LOG_USER_INTERFACE);
  if (traced) debug_log::write("[ui::event_handler]Starting", LOG_USER_INTERFACE);
  if (!initialized) {
    debug_log::write("[ui::event_handler] UI has not been initialized, skipping UI events", LOG_ERRORS);
  } else {
    run_step("expire_logging_schedule_override", [&] { expire_logging_schedule_override(); });
    run_step("open_assistant_at_scheduled_downtime", [&] { open_assistant_at_scheduled_downtime(); });
    if (traced) debug_log::write("[ui:event_handler]before display_focus_time", LOG_USER_INTERFACE);
    std::optional<session_display> shown;
    run_step("display_focus_time", [&] { shown = display_focus_time(); });
    if (traced) debug_log::write("[ui:event_handler]before display_tray_icon", LOG_USER_INTERFACE);
    run_step("display_tray_icon", [&] { display_tray_icon(shown); });
    if (traced) debug_log::write("[ui:event_handler]before update_status_text", LOG_USER_INTERFACE);
    run_step("update_status_text", [&] { update_status_text(); });
    if (traced) debug_log::write("[ui:event_handler]before display_offline_time", LOG_USER_INTERFACE);
    run_step("display_offline_time", [&] { display_offline_time(); });
    if (traced) debug_log::write("[ui:event_handler]before display_alerts", LOG_USER_INTERFACE);
    run_step("display_alerts", [&] { display_alerts(); });
    if (traced) debug_log::write("[ui:event_handler]before check_unpause_alert", LOG_USER_INTERFACE);
    run_step("check_unpause_alert", [&] { check_unpause_alert(); });
    run_step("send_timer_tick", [&] { send_timer_tick(shown); });
    run_step("send_logging_state_if_needed", [&] { send_logging_state_if_needed(); });
    run_step("send_page_state_if_needed", [&] { send_page_state_if_needed(); });
    if (traced) debug_log::write("[ui:event_handler]before refresh_troubleshooting", LOG_USER_INTERFACE);
    run_step("refresh_troubleshooting", [&] { refresh_troubleshooting(); });
    if (traced) debug_log::write("[ui:event_handler]before check_for_updates", LOG_USER_INTERFACE);
    run_step("check_for_updates", [&] { check_for_updates(cfg->update_check_requested.get()); });
    if (traced) debug_log::write("[ui:event_handler]before refresh_help_info", LOG_USER_INTERFACE);
    run_step("refresh_help_info", [&] { refresh_help_info(); });
  }
  // What workers finished, also before the interface is initialised: a
  // sign-in by link goes on before the page has loaded, a sign-out chosen
  // meanwhile still ends.
  run_step("take_link_sign_in_step", [&] { take_link_sign_in_step(); });
  run_step("finish_sign_out", [&] { finish_sign_out(); });
  run_step("show_finished_shell_work", [&] { show_finished_shell_work(); });
  // One event per tick, also before the interface is initialised; taken
  // from the queue before it is acted on, so a failing event is not retried.
  const ui_event event = pop_event();
  run_step("handle_event", [&] { handle_event(event); });
  return 0;
}

void ui::handle_event(const ui_event& event) {
  switch (event.type) {
    case UI_EVENT_ASSISTANT_FEED:
      send_javascript("window.QVX.client.puller(true);");
      break;
    case UI_EVENT_OPEN_ASSISTANT:
      show_assistant_window();
      break;
    case UI_EVENT_OPEN_FOCUS_SESSION:
      show_assistant_window();
      send_javascript("QVX.client.openFocusSessionWindow();");
      break;
    case UI_EVENT_RELOAD_ASSISTANT:
      reload_assistant_window();
      break;
    case UI_EVENT_ALERT:
      if (!event.url.empty()) ux_open_url(event.url);
      queue_alert_message(event.message);
      break;
    case UI_EVENT_MEETING: {
      debug_log::write("Join Meeting: Popped Meeting Event", LOG_USER_3);
      const auto meeting = event.meeting.value_or(std::pair<std::string, std::string>{});
      join_meeting(meeting.first, meeting.second);
      queue_alert_message(event.message);
      break;
    }
    case UI_EVENT_UGS:
      if (event.ugs)
        handle_ugs_event(*event.ugs);
      else
        debug_log::write("[ui::event_handler] Received UI_EVENT_UGS with null ugs value.",
                         LOG_ERRORS | LOG_USER_INTERFACE);
      break;
    case UI_EVENT_SEND_JS:
      if (event.javascript)
        send_javascript_to_assistant_webview(*event.javascript);
      else
        debug_log::write("[ui::event_handler] Received UI_EVENT_SEND_JS with null javaScript value.",
                         LOG_ERRORS | LOG_USER_INTERFACE);
      break;
    default:
      break;
  }
}

void ui::set_tray_icon_for_session(const session_display& session) { set_tray_icon_state(session.is_timer ? 6 : 5); }

void ui::detect_focus_session_started() { focus_display::detect_started(*this); }

void ui::detect_focus_session_finished() { focus_display::detect_finished(*this); }

std::optional<ui::session_display> ui::current_session_display() { return focus_display::current(); }

std::optional<ui::session_display> ui::display_focus_time() {
  detect_focus_session_started();
  detect_focus_session_finished();
  return current_session_display();
}

void ui::display_tray_icon(const std::optional<session_display>& shown) {
  focus_display::display_tray_icon(*this, shown);
}

void ui::send_timer_tick(const std::optional<session_display>& shown) { focus_display::send_timer_tick(*this, shown); }

}  // namespace qv

// The scanner's pass: sampling the foreground and completing and starting entries.
#include "tracking/scanner.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/logging_active.h"
#include "core/service_urls.h"
#include "core/text_util.h"
#include "core/ui_requests.h"
#include "core/windows/windows_system.h"
#include "tracking/common_grabber.h"
#include "tracking/current_foreground.h"
#include "tracking/display_state.h"
#include "tracking/focus_manager.h"
#include "tracking/logger.h"
#include "tracking/windows/windows_grabber.h"

namespace {

constexpr std::uint64_t max_scan_gap = 300'000'000;  // 30 s
constexpr qv::duration max_entry_length = qv::hours(4);
constexpr std::size_t long_extended_info = 4096;
constexpr std::size_t extended_info_cut = 4095;

void log_debug(std::string_view message) { debug_log::write(message, LOG_DEBUG_STATEMENTS); }
void log_error(std::string_view message) { debug_log::write(message, LOG_ERRORS); }

// A still pass logs a few debug lines; their texts are only put together
// when someone reads them.
bool debug_enabled() { return (config::instance().debug_log_level.get() & LOG_DEBUG_STATEMENTS) != 0; }

double idle() { return windows_system::get_idle_seconds(); }

using util::lower_ascii;

// Applications whose own titles change all the time get one fixed title, so
// they count as one activity.
std::optional<std::string> fixed_title(const std::string& application) {
  if (application == "quorvel" || application == "Quorvel") return "Quorvel";
  if (application == "baretail") return "BareTail";
  return std::nullopt;
}

std::string application_name_of(const std::string& process_name) {
  const auto dot = process_name.rfind('.');
  if (dot == std::string::npos) return process_name;
  const std::string suffix = process_name.substr(dot + 1);
  if (suffix == "exe" || suffix == "Exe" || suffix == "EXE" || suffix == "app") return process_name.substr(0, dot);
  return process_name;
}

// At most `limit` bytes, never ending inside a UTF-8 sequence: a cut
// character would make the whole line invalid and the entry be thrown away.
std::string cut_on_character(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

}  // namespace

scanner::scanner(std::shared_ptr<qv::activities_manager> activities)
    : scanner(std::move(activities), std::make_unique<qv::windows_grabber>()) {}

scanner::scanner(std::shared_ptr<qv::activities_manager> activities, std::unique_ptr<qv::grabber> grabber)
    : config_(&config::instance()), activities_(std::move(activities)), grabber_(std::move(grabber)) {
  entry_.clear();
  debug_log::write("[scanner]ctor", LOG_CDTOR);
  config_->os_username.set(grabber_->get_user_name());
  config_->activation_pending.set(true);
  config_->computer_name.set(grabber_->get_computer_name());
  config_->activation_pending.set(true);
  config_->computer_brand.set(grabber_->get_manufacturer());
  config_->computer_make.set(grabber_->get_system_type());
  config_->computer_model.set(grabber_->get_model());
  config_->platform_version.set(grabber_->get_os_version());
  config_->current_process_name.set("");
  config_->current_file_version.set("");
  config_->current_window_title.set("");
  config_->current_extended_info.set("");
  config_->url_grabber_outcome.set("");
}

// The grabber goes after this line, then the buffer reference.
scanner::~scanner() { debug_log::write("[scanner]dtor", LOG_CDTOR); }

void scanner::scan() {
  if (!config_->is_authenticated()) return;

  // Unsigned: a clock set back counts as a jump, as does the first pass.
  const std::uint64_t gap = static_cast<std::uint64_t>(qv::now()) - static_cast<std::uint64_t>(last_scan_);
  if (gap > max_scan_gap) {
    debug_log::write("[scanner:scan] System clock skewed, completing record.", LOG_SCAN_INFORMATION);
    if (entry_.end == invalid_time())
      log_error("[scanner:scan] We've had a skew but our completed time is invalid, what should we do?.");
    complete_record(true);
  }
  last_scan_ = qv::now();

  if (!entry_.process_name.empty()) {
    const qv::duration length = entry_.end - entry_.start;
    if (length >= max_entry_length) {
      debug_log::write("[scanner:scan] Activity duration exceeded 4 hours, completing record.", LOG_SCAN_INFORMATION);
      complete_record(false);
    }
    entry_.end = qv::now();
    if (config_->partial_scanning_enabled.get() && idle() < 1.0 && length >= config_->scan_partial_split_interval.get())
      complete_record(false);
  }

  const bool exempt = config_->idle_exempt_in_front.get() && idle() < config_->idle_activity_max_away.get();

  const bool display_now = !display_off.load();
  const bool display_came_on = display_now && !display_on_;
  display_on_ = display_now;

  const bool logging_allowed = qv::is_logging_active(*config_, qv::now());

  // A focus change that ended the entry starts the next one without asking
  // again: a second look could find the first window back in front and
  // start nothing, leaving the time untracked until the next change.
  bool focus_moved = false;
  if (!start_pending_) {
    if (!logging_allowed) {
      complete_record(true);
    } else if (focus_changed()) {
      focus_moved = true;
      complete_record(true);
    } else if (idle() > config_->idle_time_start.get() && !(exempt && display_now)) {
      complete_record(true);
    }
  }

  // Nothing starts while logging is not allowed, not even a pending start or
  // the display coming on. A closed entry starts again as soon as it may,
  // with the window that is in front: after a pause, the schedule's end, a
  // clock step or idle time the window sampled last is often still there,
  // and waiting for a change of focus would leave it untracked for good.
  if (logging_allowed &&
      ((idle() <= config_->idle_time_start.get() && (focus_moved || focus_changed() || entry_.process_name.empty())) ||
       display_came_on || start_pending_)) {
    // An entry that a finished start filled is still open here when the
    // focus moved after the test above, or when the display came on. It is
    // written first: the start reads what is in front now, which may be
    // another window, and would take the entry over with its start.
    if (!start_pending_ && !entry_.process_name.empty()) complete_record(true);
    start_record();
  }
}

void scanner::end_open_entry() {
  if (entry_.process_name.empty()) return;
  // A pass longer ago than a clock jump (a sleep, a clock set back) left
  // the end where the user was last seen.
  const std::uint64_t gap = static_cast<std::uint64_t>(qv::now()) - static_cast<std::uint64_t>(last_scan_);
  if (gap <= max_scan_gap && config_->is_authenticated()) entry_.end = qv::now();
  complete_record(true);
}

bool scanner::focus_changed() {
  if (grabber_->get_process_id() != current_process_id_) {
    log_debug("[scanner]process_id has changed, focus has changed");
    return true;
  }
  if (debug_enabled()) log_debug("[scanner]current_application_name = " + current_application_name_);
  const std::optional<std::string> fixed = fixed_title(current_application_name_);
  const std::string title = fixed ? *fixed : grabber_->get_window_title();
  if (title != last_window_title_) {
    log_debug("[scanner]window titles are not similar, focus has changed");
    return true;
  }
  log_debug("[scanner]process_id and window title are the same, focus has not changed");
  return false;
}

bool scanner::process_changed() { return grabber_->get_process_id() != current_process_id_; }

void scanner::complete_record(bool reset) {
  if (!entry_.process_name.empty()) {
    const std::int32_t idle_start = config_->idle_time_start.get();
    if (idle() > idle_start) entry_.end -= qv::seconds(idle_start);
    if (!reset) entry_.end -= qv::seconds(1);
    // The cut-backs never take the end before the start.
    if (entry_.end < entry_.start) entry_.end = entry_.start;
    record_line();
  }
  if (reset) {
    entry_.clear();
  } else {
    entry_.start = entry_.end;
    entry_.end = entry_.start + qv::seconds(1);
  }
}

void scanner::record_line() {
  const auto thrown_away = [this](const std::string& first) {
    log_error(first);
    log_error("    window_title: " + entry_.window_title);
    log_error("    process_name: " + entry_.process_name);
    log_error("  this entry has been thrown away to protect the integrity of the remaining data.");
    entry_.clear();
  };
  try {
    logger::log(*activities_, entry_.to_csv());
  } catch (const std::exception& e) {
    thrown_away(std::string("[scanner::complete_record] Caught std::exception: ") + e.what() +
                "... _activity_entry info:");
  } catch (...) {
    thrown_away("[scanner::complete_record] Caught unknown exception: on _activity_entry info:");
  }
}

void scanner::start_record() {
  // A change of process while the entry is being filled starts it over.
  while (start_record_once() == run::restart) {
  }
}

scanner::run scanner::start_record_once() {
  log_debug("[scanner]Start Record");
  start_pending_ = true;
  if (entry_.start == invalid_time()) entry_.start = qv::now();

  try {
    current_process_id_ = grabber_->get_process_id();
    log_debug("[scanner]Process id = " + current_process_id_);
  } catch (const std::exception& e) {
    log_error(std::string("[scanner:start_record] Caught std::exception grabbing process_id: ") + e.what());
    return run::finished;
  } catch (...) {
    log_error("[scanner:start_record] Caught unkown exception grabbing process_id!");
    return run::finished;
  }

  std::string process_name;
  try {
    process_name = grabber_->get_process_name();
    if (process_name.empty()) {
      const int error = errno;
      process_name = "Unknown process - " + current_process_id_;
      log_error("[scanner: start_record] Unknown process - ID: " + current_process_id_ +
                " error: " + std::generic_category().message(error));
    }
    log_debug("[scanner]Process name = " + process_name);
    entry_.process_name = process_name;
  } catch (const std::exception& e) {
    log_error(std::string("[scanner:start_record] Caught std::exception grabbing process_name: ") + e.what());
    return run::finished;
  } catch (...) {
    log_error("[scanner:start_record] Caught unknown exception grabbing process_name!");
    return run::finished;
  }

  config_->current_process_name.set(process_name);

  const std::string application = application_name_of(process_name);
  current_application_name_ = application;
  entry_.application_name = application;

  const std::string lower_application = lower_ascii(application);
  if (FocusManager::instance().shouldBlockApp(lower_application))
    qv::current_ui_requests()->open_url(blocked_app_page(lower_application));

  if (process_changed()) return run::restart;

  std::string title;
  std::optional<std::string> foreground_title;  // the window's own, for unblocking
  try {
    if (const std::optional<std::string> fixed = fixed_title(application)) {
      title = *fixed;
    } else {
      title = grabber_->get_window_title();
      foreground_title = title;
    }
    last_window_title_ = title;
    log_debug("[scanner]Window title = " + title);
  } catch (const std::exception& e) {
    log_error(std::string("[scanner:start_record] Caught std::exception grabbing window_title: ") + e.what());
    title.clear();
    last_window_title_.clear();
  } catch (...) {
    log_error("[scanner:start_record] Caught unknown exception grabbing window_title");
    title.clear();
    last_window_title_.clear();
  }

  if (config_->window_titles_enabled.get()) {
    entry_.window_title = title;
    config_->current_window_title.set(title);
  } else {
    entry_.window_title = "";
  }

  if (process_changed()) return run::restart;
  entry_.application_version = grabber_->get_file_version(false);
  config_->current_file_version.set(entry_.application_version);

  if (process_changed()) return run::restart;
  entry_.computer_name = grabber_->get_computer_name();
  config_->computer_name.set(entry_.computer_name);
  config_->activation_pending.set(true);

  if (process_changed()) return run::restart;
  entry_.user_name = grabber_->get_user_name();
  config_->os_username.set(entry_.user_name);
  config_->activation_pending.set(true);
  entry_.reserved_field = "";

  if (process_changed()) return run::restart;
  qv::current_foreground::set(title, application);
  std::string extended_info = grabber_->get_extended_info().value_or("");
  // The address comes from whatever is in front while it is read: when the
  // process changed meanwhile it may be another window's, so none is kept.
  // The entry itself stays: its window was in front when it was read.
  const bool address_is_its_own = !process_changed();
  if (!address_is_its_own) extended_info.clear();
  if (extended_info.size() > long_extended_info)
    extended_info = cut_on_character(std::move(extended_info), extended_info_cut);
  last_extended_info_ = std::move(extended_info);
  entry_.extended_info = last_extended_info_;
  config_->current_extended_info.set(last_extended_info_);

  // A title asks to unblock only when the service's own page shows it, which
  // the address just read tells.
  if (foreground_title && address_is_its_own)
    common_grabber::unblock_by_window_title(*foreground_title, grabber_->last_page_address());

  config_->idle_exempt_in_front.set(false);
  const std::string process = config_->current_process_name.get();
  const std::string extended = config_->current_extended_info.get();
  const std::string shown_title = config_->current_window_title.get();
  for (const std::string& activity : config_->idle_activities.get()) {
    if (process.find(activity) != std::string::npos || extended.find(activity) != std::string::npos ||
        shown_title.find(activity) != std::string::npos) {
      config_->idle_exempt_in_front.set(true);
      break;
    }
  }

  start_pending_ = false;
  return run::finished;
}

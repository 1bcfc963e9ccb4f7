// qv::daemon: its three worker threads, their passes, failures and shutdown.
#include "tracking/daemon.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <sstream>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_catalogue.h"
#include "core/ui_event.h"
#include "core/ui_requests.h"
#include "network/sign_in_service.h"
#include "tracking/grabber.h"
#include "tracking/logger.h"

namespace qv {
namespace {

// What a zero or negative pass interval means: a zero wait between passes
// would be a busy loop (against the service, for pushing and pulling).
constexpr qv::duration default_scan_interval = qv::seconds(1);
constexpr qv::duration default_push_interval = qv::seconds(180);
constexpr qv::duration default_pull_interval = qv::seconds(300);

std::string this_thread_id() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

void log_thread_start(const std::string& prefix, const std::string& kind) {
  debug_log::write(prefix + " Thread starting ", LOG_SCAN_INFORMATION);
  debug_log::write(prefix + " " + kind + " thread id is: " + this_thread_id() + "\n", LOG_SCAN_INFORMATION);
}

// Logs the failure; its text.
std::string log_failure(const std::string& prefix, std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    debug_log::write(prefix + " Caught std::exception: " + e.what(), LOG_ERRORS);
    return e.what();
  } catch (...) {
    debug_log::write(prefix + " Caught unknown exception!", LOG_ERRORS);
    return "unknown exception";
  }
}

// The steady clock's deadline `interval` from now: now for zero or less,
// the clock's end when the sum does not fit.
std::chrono::steady_clock::time_point deadline_after(qv::duration interval) {
  using clock = std::chrono::steady_clock;
  using ticks = std::chrono::duration<qv::duration, std::ratio<1, 10'000'000>>;
  const clock::time_point now = clock::now();
  if (interval <= 0) return now;
  const auto room = std::chrono::duration_cast<ticks>(clock::time_point::max() - now);
  if (ticks(interval) >= room) return clock::time_point::max();
  return now + std::chrono::duration_cast<clock::duration>(ticks(interval));
}

}  // namespace

daemon::daemon() : daemon(nullptr) {}

daemon::daemon(std::unique_ptr<qv::grabber> grabber)
    : config_(&config::instance()),
      activities_(std::make_shared<qv::activities_manager>()),
      scanner_(grabber ? std::make_unique<::scanner>(activities_, std::move(grabber))
                       : std::make_unique<::scanner>(activities_)),
      pusher_(std::make_unique<qv::pusher>(activities_, *config_)),
      puller_(std::make_unique<qv::puller>(*config_)) {
  pusher_->stop_when_cleared(running_);
  puller_->stop_when_cleared(running_);
  debug_log::write("[daemon::ctor] Creating new daemon instance", LOG_SERVICE);
  curl_.emplace();
  // Every worker may ask whether the client is signed in, which may sign in.
  QVCore::Network::API::install_sign_in_service(*config_);
}

daemon::~daemon() {
  debug_log::write("[daemon::dtor] Destroying daemon instance", LOG_SERVICE);
  running_ = false;
  // A worker still running would use the parts released below.
  stop();
  release_websocket_server();
}

void daemon::start() {
  if (scan_worker.thread.joinable() || push_worker.thread.joinable() || pull_worker.thread.joinable()) return;
  const bool download_page = prepare_assistant_cache();
  logger::recover_unfinished_activity_files();

  websocket_hold_.emplace();
  if (!websocket_hold_->held())
    debug_log::write(
        "[websocket_server] Could not start the extension server at launch; it will be retried when a browser is "
        "scanned",
        LOG_ERRORS | LOG_URL_CAPTURING);

  scan_worker.thread = std::thread(&daemon::continuous_scanning, this);
  debug_log::write("  Scanner Started", LOG_SCAN_INFORMATION);
  push_worker.thread = std::thread(&daemon::continuous_pushing, this);
  debug_log::write("  Pusher Started", LOG_SCAN_INFORMATION);
  pull_worker.thread = std::thread(&daemon::continuous_pulling, this);
  debug_log::write("  Puller Started", LOG_SCAN_INFORMATION);
  if (download_page && !page_download_.joinable())
    page_download_ = std::thread([] {
      try {
        // Queues the reload itself after a successful download.
        qv::current_ui_requests()->refresh_assistant_cache();
      } catch (...) {
        debug_log::write("[daemon] The assistant page could not be downloaded at start", LOG_ERRORS);
      }
    });
}

bool daemon::prepare_assistant_cache() {
  const auto interface = qv::current_ui_requests();
  if (config_->is_authenticated()) {
    interface->write_bundled_assistant_files();
    return true;
  }
  interface->reset_assistant_cache_to_bundled();
  ui_event reload;
  reload.type = UI_EVENT_RELOAD_ASSISTANT;
  interface->queue_event(reload);
  return false;
}

bool daemon::wait_for(worker& w, qv::duration interval) {
  const auto deadline = deadline_after(interval);
  std::unique_lock lock(w.mutex);
  const auto stopped_or_woken = [&w] { return w.stop || w.wake; };
  if (deadline == std::chrono::steady_clock::time_point::max())
    w.condition.wait(lock, stopped_or_woken);
  else
    w.condition.wait_until(lock, deadline, stopped_or_woken);
  w.wake = false;
  return !w.stop;
}

void daemon::wake(worker& w) {
  {
    std::lock_guard lock(w.mutex);
    w.wake = true;
  }
  w.condition.notify_all();
}

void daemon::tell_workers_to_stop() {
  running_ = false;
  for (worker* w : {&pull_worker, &push_worker, &scan_worker}) {
    {
      std::lock_guard lock(w->mutex);
      w->stop = true;
    }
    w->condition.notify_all();
  }
}

void daemon::stop() {
  tell_workers_to_stop();
  for (worker* w : {&pull_worker, &push_worker, &scan_worker})
    if (w->thread.joinable()) w->thread.join();
  // At most one request's bound.
  if (page_download_.joinable()) page_download_.join();
}

void daemon::end_open_entry() {
  // Only while no scanning thread uses the scanner.
  if (scan_worker.thread.joinable()) return;
  scanner_->end_open_entry();
}

bool daemon::end_session() {
  tell_workers_to_stop();
  // A scan pass is short; an upload under way may take its whole bound,
  // longer than the system waits. The pushing and pulling threads end on
  // their own, before their next request.
  if (scan_worker.thread.joinable()) scan_worker.thread.join();
  end_open_entry();
  return logger::write_current_log_to_disk(*activities_);
}

void daemon::release_websocket_server() { websocket_hold_.reset(); }

bool daemon::run_passes(const std::string& prefix, thread_kind kind, worker& w, qv::setting<qv::duration>& interval,
                        qv::duration fallback, void (daemon::*pass)()) {
  int failures = 0;
  qv::duration retry_wait = first_retry_wait;
  while (running_) {
    const qv::duration configured = interval.get();
    const qv::duration pass_wait = configured > 0 ? configured : fallback;
    std::string failure;
    try {
      (this->*pass)();
      wait_for(w, pass_wait);
      failures = 0;
      retry_wait = first_retry_wait;
      continue;
    } catch (...) {
      failure = log_failure(prefix, std::current_exception());
    }
    if (kind == thread_kind::scanning) {
      // A failed scan pass does not wait: the next one starts at once.
      config_->status_message.set(get_text_for_key("status_message_fatal_error"));
      config_->status_error.set(1);
      if (++failures > max_failures_in_a_row) {
        // The other loops end at their next check.
        running_ = false;
        debug_log::write(prefix.substr(1) + " Error count too high, stopping thread.", LOG_ERRORS);
        return true;
      }
      continue;
    }
    // A passing fault (a folder unreadable for a moment) must not end
    // uploading for the rest of the run, nor be retried in a tight loop.
    if (kind == thread_kind::pushing && running_) pusher_->report_failed_pass(failure);
    wait_for(w, std::min(retry_wait, pass_wait));
    retry_wait = retry_wait > pass_wait / 2 ? pass_wait : retry_wait * 2;
  }
  return false;
}

void daemon::scan_pass() {
  config_->last_scan_at.set(qv::now());
  scanner_->scan();
}

void daemon::push_pass() {
  pusher_->shove();
  config_->last_push_at.set(qv::now());
}

void daemon::pull_pass() {
  // Each step ends the pass once the daemon stops: quit waits for at most
  // the request under way.
  const auto stopping = [this] { return !running_; };
  // The one caller that signs in again after a failed sign-in: once a pass.
  if (config_->is_activated(config::sign_in_retry::yes)) {
    if (stopping()) return;
    puller_->upload_strict_focus();
    if (stopping()) return;
    if (!initial_config_pulled_) {
      debug_log::write("[daemon] getting initial config ", LOG_NETWORK);
      puller_->pull_config();
      // Only now: a failed first pull is tried again on the next pass.
      initial_config_pulled_ = true;
    }
    if (stopping()) return;
    puller_->update_browser_support_when_due();
    if (stopping()) return;
    puller_->pull_messages();
  }
  config_->last_pull_at.set(qv::now());
}

void daemon::continuous_scanning() {
  const std::string prefix = "[daemon:continuous_scanning]";
  log_thread_start(prefix, "Scanner");
  run_passes(prefix, thread_kind::scanning, scan_worker, config_->scan_interval, default_scan_interval,
             &daemon::scan_pass);
  debug_log::write("[daemon::continuous_scanning] Thread stopping ", LOG_SCAN_INFORMATION);
}

void daemon::continuous_pushing() {
  log_thread_start("[daemon::continuous_pushing]", "Pusher");
  wait_for(push_worker, config_->push_initial_interval.get());
  run_passes("[daemon:continuous_pushing]", thread_kind::pushing, push_worker, config_->push_interval,
             default_push_interval, &daemon::push_pass);
  debug_log::write("[daemon:continuous_pushing] Thread stopping ", LOG_SCAN_INFORMATION);
}

void daemon::continuous_pulling() {
  const std::string prefix = "[daemon:continuous_pulling]";
  log_thread_start(prefix, "Puller");
  // Each handles its own service failures; anything else must not end the
  // process from a thread's entry.
  try {
    puller_->update_idle_activity_list();
    puller_->pull_and_queue_user_global_state();
  } catch (...) {
    log_failure(prefix, std::current_exception());
  }
  wait_for(pull_worker, config_->pull_initial_interval.get());
  run_passes(prefix, thread_kind::pulling, pull_worker, config_->pull_interval, default_pull_interval,
             &daemon::pull_pass);
  debug_log::write("[daemon::continuous_pulling] Thread stopping ", LOG_SCAN_INFORMATION);
}

}  // namespace qv

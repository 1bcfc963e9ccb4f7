// qv::daemon: its three worker threads, their passes, failures and shutdown.
#include "tracking/daemon.h"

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

void log_failure(const std::string& prefix, std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    debug_log::write(prefix + " Caught std::exception: " + e.what(), LOG_ERRORS);
  } catch (...) {
    debug_log::write(prefix + " Caught unknown exception!", LOG_ERRORS);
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

void daemon::stop() {
  running_ = false;
  for (worker* w : {&pull_worker, &push_worker, &scan_worker}) {
    {
      std::lock_guard lock(w->mutex);
      w->stop = true;
    }
    w->condition.notify_all();
  }
  for (worker* w : {&pull_worker, &push_worker, &scan_worker})
    if (w->thread.joinable()) w->thread.join();
  // At most one request's bound.
  if (page_download_.joinable()) page_download_.join();
}

void daemon::release_websocket_server() { websocket_hold_.reset(); }

bool daemon::run_passes(const std::string& prefix, bool scanning, worker& w, qv::setting<qv::duration>& interval,
                        qv::duration fallback, void (daemon::*pass)()) {
  int failures = 0;
  while (running_) {
    try {
      (this->*pass)();
      const qv::duration wait = interval.get();
      wait_for(w, wait > 0 ? wait : fallback);
      failures = 0;
      continue;
    } catch (...) {
      log_failure(prefix, std::current_exception());
    }
    // A failed pass does not wait: the next one starts at once.
    if (scanning) {
      config_->status_message.set(get_text_for_key("status_message_fatal_error"));
      config_->status_error.set(1);
    }
    if (++failures > max_failures_in_a_row) {
      // The scanning thread takes the other loops with it (they end at
      // their next check).
      if (scanning) running_ = false;
      debug_log::write(prefix.substr(1) + " Error count too high, stopping thread.", LOG_ERRORS);
      return true;
    }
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
  // The one caller that signs in again after a failed sign-in: once a pass.
  if (config_->is_activated(config::sign_in_retry::yes)) {
    puller_->upload_strict_focus();
    if (!initial_config_pulled_) {
      debug_log::write("[daemon] getting initial config ", LOG_NETWORK);
      puller_->pull_config();
      // Only now: a failed first pull is tried again on the next pass.
      initial_config_pulled_ = true;
    }
    puller_->update_browser_support_when_due();
    puller_->pull_messages();
  }
  config_->last_pull_at.set(qv::now());
}

void daemon::continuous_scanning() {
  const std::string prefix = "[daemon:continuous_scanning]";
  log_thread_start(prefix, "Scanner");
  run_passes(prefix, true, scan_worker, config_->scan_interval, default_scan_interval, &daemon::scan_pass);
  debug_log::write("[daemon::continuous_scanning] Thread stopping ", LOG_SCAN_INFORMATION);
}

void daemon::continuous_pushing() {
  log_thread_start("[daemon::continuous_pushing]", "Pusher");
  wait_for(push_worker, config_->push_initial_interval.get());
  if (run_passes("[daemon:continuous_pushing]", false, push_worker, config_->push_interval, default_push_interval,
                 &daemon::push_pass))
    return;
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
  if (run_passes(prefix, false, pull_worker, config_->pull_interval, default_pull_interval, &daemon::pull_pass)) return;
  debug_log::write("[daemon::continuous_pulling] Thread stopping ", LOG_SCAN_INFORMATION);
}

}  // namespace qv

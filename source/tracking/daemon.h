// The tracking machinery and its three worker threads: scanning (one scanner
// pass per scan interval), pushing (one pusher pass per push interval) and
// pulling (one puller round per pull interval). Start-up creates and starts
// it once and stops it at shutdown; each worker waits on its own condition
// variable between passes, so it can be woken early or stopped at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/setting.h"
#include "core/time_point.h"
#include "network/curl_global.h"
#include "tracking/activities_manager.h"
#include "tracking/puller.h"
#include "tracking/pusher.h"
#include "tracking/scanner.h"
#include "tracking/websocket_server.h"

class config;

namespace qv {

class grabber;

class daemon {
  // First, so that libcurl is cleaned up after every other member is gone;
  // set up at the end of the constructor.
  std::optional<network::curl_global> curl_;

 public:
  // One worker thread's record. stop and wake are read and written only
  // under mutex, and every write is followed by a notify-all.
  struct worker {
    std::thread thread;
    std::condition_variable condition;
    std::mutex mutex;
    bool stop = false;
    bool wake = false;
  };

  // The scanning thread fails this many passes in a row and goes on; one
  // more ends it. The pushing and pulling threads never end on failures:
  // they wait between failed passes, from first_retry_wait doubling up to
  // their pass interval.
  static constexpr int max_failures_in_a_row = 10;
  static constexpr qv::duration first_retry_wait = 10'000'000;  // 1 s

  // With the Windows foreground grabber.
  daemon();
  // With the scanner asking `grabber` (tests).
  explicit daemon(std::unique_ptr<qv::grabber> grabber);
  // Stops and joins any worker still running, then releases the parts and,
  // last, libcurl.
  virtual ~daemon();
  daemon(const daemon&) = delete;
  daemon& operator=(const daemon&) = delete;

  // Main thread, once: the assistant page cache's built-in files, the
  // websocket server (a failure is only logged), the scanning, pushing and
  // pulling threads, and then, signed in, the service's page downloaded on
  // a thread of its own, so that neither the loop nor a worker waits for it.
  void start();
  // Writes the built-in files where missing (signed in: true, the service's
  // page is to be downloaded), or puts the built-in page back and queues the
  // reload (signed out: false). No service call.
  bool prepare_assistant_cache();

  // Waits `interval` (none when zero or less) on the worker's condition
  // variable, until stopped or woken; clears the wake flag. False when the
  // worker was stopped.
  bool wait_for(worker& w, qv::duration interval);
  // The pass that follows runs at once (turning strict focus on or off wakes
  // the pulling thread).
  void wake(worker& w);
  void wake_pulling() { wake(pull_worker); }

  // Shutdown: clears running, sets the stop flags (pulling, pushing, scanning)
  // and joins the threads in that order, then the start's page download.
  // Safe to call again. A push or pull pass ends before its next request,
  // so this waits for at most the requests under way.
  void stop();
  // Once the scanning thread has ended (stop, end_session): the open entry
  // ends now and becomes a line of the activity buffer.
  void end_open_entry();
  // The end of the Windows session, in the few seconds the system allows:
  // clears running and stops every worker, joins only the scanning thread,
  // ends the open entry and writes the activity buffer to a file. Nothing is
  // uploaded; the waiting files go at the next start. True when the lines
  // reached a file.
  bool end_session();
  // Shutdown: releases the hold start() took on the websocket server.
  void release_websocket_server();

  bool is_running() const { return running_; }
  const std::shared_ptr<qv::activities_manager>& activities() const { return activities_; }
  qv::pusher& pusher() { return *pusher_; }
  qv::puller& puller() { return *puller_; }

  worker scan_worker;
  worker push_worker;
  worker pull_worker;

 private:
  void continuous_scanning();
  void continuous_pushing();
  void continuous_pulling();
  // Clears running, sets the stop flags (pulling, pushing, scanning).
  void tell_workers_to_stop();
  enum class thread_kind { scanning, pushing, pulling };
  // Runs passes while running; true when the scanning thread ended at its
  // failure limit, which ends every loop. `prefix` names the thread in the
  // failure lines; the scanning thread's failures also set the fatal status
  // and are retried at once, a pushing pass's show in the status.
  bool run_passes(const std::string& prefix, thread_kind kind, worker& w, qv::setting<qv::duration>& interval,
                  qv::duration fallback, void (daemon::*pass)());
  void scan_pass();
  void push_pass();
  void pull_pass();

  config* config_;
  std::atomic<bool> running_{true};
  std::shared_ptr<qv::activities_manager> activities_;
  std::unique_ptr<::scanner> scanner_;
  std::unique_ptr<qv::pusher> pusher_;
  std::unique_ptr<qv::puller> puller_;
  std::optional<websocket_server::hold> websocket_hold_;
  // The start's download of the service's page.
  std::thread page_download_;
  // The pulling thread's: the configuration was pulled once this run.
  bool initial_config_pulled_ = false;
};

}  // namespace qv

// One piece of the troubleshooting window's work that may wait on the
// network (the connection test, the debug-log upload), run on a thread of
// its own so that the interface thread never waits for a time-out. The
// interface thread starts it and, on a later tick, takes its result and
// shows it. The job never touches the interface: it only leaves its result
// here. Destruction tells the job to give up (a job that watches the flag
// ends early) and waits for it, so no job outlives its owner.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/debug_log.h"

namespace qv {

template <class Result>
class troubleshooting_task {
 public:
  // The job; `cancelled` becomes true when the owner goes. It should not
  // throw: what escapes is logged and taken as Result{}.
  using job = std::function<Result(const std::atomic<bool>& cancelled)>;

  troubleshooting_task() = default;
  ~troubleshooting_task() { stop(); }
  troubleshooting_task(const troubleshooting_task&) = delete;
  troubleshooting_task& operator=(const troubleshooting_task&) = delete;

  // Starts `work` unless the previous job is still running or its result
  // has not been taken; false then (nothing started).
  bool start(job work) {
    if (busy() || cancelled_) return false;
    if (thread_.joinable()) thread_.join();  // finished; its result was taken
    {
      std::lock_guard lock(mutex_);
      running_ = true;
    }
    try {
      thread_ = std::thread([this, work = std::move(work)] { run(work); });
    } catch (...) {
      std::lock_guard lock(mutex_);
      running_ = false;
      throw;
    }
    return true;
  }

  // Tells the job to give up and waits for it; nothing starts afterwards.
  void stop() {
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // Started and not yet taken.
  bool busy() const {
    std::lock_guard lock(mutex_);
    return running_ || result_.has_value();
  }

  // The finished job's result, once; nothing while it runs or when none
  // was started.
  std::optional<Result> take_result() {
    std::lock_guard lock(mutex_);
    return std::exchange(result_, std::nullopt);
  }

 private:
  void run(const job& work) {
    Result result{};
    try {
      result = work(cancelled_);
    } catch (const std::exception& e) {
      debug_log::write(std::string("[ui:troubleshooting_task] Caught std::exception: ") + e.what(), LOG_ERRORS);
    } catch (...) {
      debug_log::write("[ui:troubleshooting_task] Caught unknown exception!", LOG_ERRORS);
    }
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    running_ = false;
  }

  mutable std::mutex mutex_;
  bool running_ = false;          // under mutex_
  std::optional<Result> result_;  // under mutex_
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

}  // namespace qv

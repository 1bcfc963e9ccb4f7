// One piece of the interface's work that may wait on the network (an update
// check, a page download, sign-out's upload pass, the troubleshooting
// window's tests), run on a thread of its own so that the interface thread
// never waits for the service. The interface thread starts it and, on a
// later tick, takes its result and shows it. The job never touches the
// interface's windows: it only leaves its result here. end() (and the
// destructor) tells the job to give up (a job that watches the flag ends
// early) and waits for it, so no job outlives its owner.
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
class interface_task {
 public:
  // The job; `cancelled` becomes true when the owner goes. It should not
  // throw: what escapes is logged and taken as Result{}.
  using job = std::function<Result(const std::atomic<bool>& cancelled)>;

  // `log_name` opens the line of a job that threw.
  explicit interface_task(std::string log_name = "[ui:interface_task]") : log_name_(std::move(log_name)) {}
  ~interface_task() { end(); }
  interface_task(const interface_task&) = delete;
  interface_task& operator=(const interface_task&) = delete;

  // Starts `work` unless the previous job is still running or its result
  // has not been taken; false then (nothing started).
  bool start(job work) {
    if (busy()) return false;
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

  // The owner is going: the job is told and waited for. Its result, if
  // any, stays to be taken.
  void end() {
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(const job& work) {
    Result result{};
    try {
      result = work(cancelled_);
    } catch (const std::exception& e) {
      debug_log::write(log_name_ + " Caught std::exception: " + e.what(), LOG_ERRORS);
    } catch (...) {
      debug_log::write(log_name_ + " Caught unknown exception!", LOG_ERRORS);
    }
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    running_ = false;
  }

  const std::string log_name_;
  mutable std::mutex mutex_;
  bool running_ = false;          // under mutex_
  std::optional<Result> result_;  // under mutex_
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

}  // namespace qv

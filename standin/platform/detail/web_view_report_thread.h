// What a real browser's page did, reported to the web view host in order on
// a thread of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::detail {

// Runs what the page did, in order, on a thread that holds no lock of the
// engine's: the host takes its own lock for each, and the host may be waiting
// on the engine while it does.
class web_view_report_thread {
 public:
  web_view_report_thread() : thread_([this] { run(); }) {}
  ~web_view_report_thread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  web_view_report_thread(const web_view_report_thread&) = delete;
  web_view_report_thread& operator=(const web_view_report_thread&) = delete;

  void post(std::function<void()> report) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(report));
    }
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      next();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform::detail

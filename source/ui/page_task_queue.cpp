// The assistant page's task thread and its queue.
#include "ui/page_task_queue.h"

#include <exception>
#include <system_error>

#include "core/debug_log.h"

namespace qv {

page_task_queue::~page_task_queue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool page_task_queue::post(std::string name, job work) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  if (waiting_.size() >= max_waiting) {
    lock.unlock();
    debug_log::write(
        "[Quorvel::UI::Assistant] " + std::to_string(max_waiting) + " page tasks are waiting already; dropped: " + name,
        LOG_ERRORS);
    return false;
  }
  waiting_.emplace_back(std::move(name), std::move(work));
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      const std::string dropped = std::move(waiting_.back().first);
      waiting_.pop_back();
      lock.unlock();
      debug_log::write(
          std::string("[Quorvel::UI::Assistant] no thread for page tasks (") + e.what() + "); dropped: " + dropped,
          LOG_ERRORS);
      return false;
    }
  }
  lock.unlock();
  wake_.notify_all();
  return true;
}

bool page_task_queue::idle() const {
  std::lock_guard lock(mutex_);
  return waiting_.empty() && !running_;
}

void page_task_queue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    auto [name, work] = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      work(stopping_);
    } catch (const std::exception& e) {
      debug_log::write("[Quorvel::UI::Assistant] page task " + name + " failed: " + e.what(), LOG_ERRORS);
    } catch (...) {
      debug_log::write("[Quorvel::UI::Assistant] page task " + name + " failed", LOG_ERRORS);
    }
    lock.lock();
    running_ = false;
  }
}

}  // namespace qv

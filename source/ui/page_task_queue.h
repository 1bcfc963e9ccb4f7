// Work done for the assistant page that waits on the network (its requests
// to the service, pulls of the user's state, the page download, the
// update), run in order on one thread of its own, so that the interface
// thread never waits for it. A queue with a bound: a job past it is refused
// (logged), so a page that floods the client makes no pile of threads or
// work. Destruction drops the jobs still waiting, tells the running one that
// the owner is going and waits for it, so no job outlives its owner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace qv {

class page_task_queue {
 public:
  // The job; `stopping` becomes true when the owner goes (a job skips what
  // it can leave then). What it throws is logged.
  using job = std::function<void(const std::atomic<bool>& stopping)>;

  // Jobs that may wait while one runs.
  static constexpr std::size_t max_waiting = 8;

  page_task_queue() = default;
  ~page_task_queue();
  page_task_queue(const page_task_queue&) = delete;
  page_task_queue& operator=(const page_task_queue&) = delete;

  // Queues `work`, named for the log; the thread starts with the first job.
  // False (logged, nothing queued) when max_waiting jobs wait already or no
  // thread can be started.
  bool post(std::string name, job work);

  // No job runs or waits.
  bool idle() const;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, job>> waiting_;  // under mutex_
  bool running_ = false;                             // under mutex_: a job runs
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace qv

// A thread queue's wake-up. The waiter gives up the desktop's lock, sleeps on
// one futex word and takes the lock back as any locker does; so a wait that
// times out costs one system call, as the system's own wait does. (A
// condition variable takes its mutex back marked contended, and the next
// unlock adds a second call to every wake-up of the message loop.)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform::detail {

class queue_wake {
 public:
  // Each with the desktop's lock held.
  void notify_all();
  void wait(std::unique_lock<std::mutex>& lock);
  void wait_for(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);

 private:
  void sleep(std::unique_lock<std::mutex>& lock, const std::chrono::milliseconds* timeout);

  std::atomic<std::uint32_t> generation_{0};
  int waiters_ = 0;  // under the desktop's lock
};

}  // namespace platform::detail

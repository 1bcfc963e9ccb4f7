#include "platform/detail/queue_wake.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace platform::detail {

void queue_wake::notify_all() {
  generation_.fetch_add(1, std::memory_order_release);
  if (waiters_ > 0)
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&generation_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
              0);
}

void queue_wake::wait(std::unique_lock<std::mutex>& lock) { sleep(lock, nullptr); }

void queue_wake::wait_for(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
  sleep(lock, &timeout);
}

void queue_wake::sleep(std::unique_lock<std::mutex>& lock, const std::chrono::milliseconds* timeout) {
  // The generation read under the lock: a notice after the unlock changes
  // it, and the futex then returns at once.
  const std::uint32_t seen = generation_.load(std::memory_order_acquire);
  ++waiters_;
  lock.unlock();
  timespec relative{};
  if (timeout) {
    relative.tv_sec = static_cast<time_t>(timeout->count() / 1000);
    relative.tv_nsec = static_cast<long>(timeout->count() % 1000) * 1000000L;
  }
  // A relative FUTEX_WAIT counts on the monotonic clock, the tick count's.
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&generation_), FUTEX_WAIT_PRIVATE, seen,
            timeout ? &relative : nullptr, nullptr, 0);
  lock.lock();
  --waiters_;
}

}  // namespace platform::detail

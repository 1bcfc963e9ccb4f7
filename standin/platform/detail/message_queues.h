// How messages reach the program's windows: each thread's queue, calls to a
// procedure on its own thread, sends across threads (the sender handles what
// is sent to it while it waits), and waits that follow the tick count.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/detail/threads.h"
#include "platform/detail/window_table.h"

namespace platform::detail {

// Under the lock. The calling thread's queue is made on first use and goes
// with the thread, together with its windows.
const std::shared_ptr<thread_queue>& own_queue(desktop& d);
std::shared_ptr<thread_queue> queue_of(desktop& d, DWORD tid);

// Queues a posted message for the window's thread (null window: the calling
// thread). False for a window without a queue.
bool post_locked(desktop& d, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A message worked out under the lock, delivered after it.
struct delivery {
  enum class how {
    send,    // the procedure now on its own thread; across threads, wait for it
    notify,  // the same, without waiting across threads
    system,  // always through the owner's queue, as the system's own threads send
    post,
  };
  how mode;
  HWND window;
  UINT message;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::shared_ptr<std::vector<BYTE>> data{};  // what lparam points into, kept alive
};
LRESULT deliver(const delivery& d);
// The system's own SendMessageW (no injected failure of the client's).
LRESULT system_send(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void deliver_all(const std::vector<delivery>& deliveries);

// The window's procedure on the calling thread; 0 for a window that is not
// the program's (or is gone).
LRESULT call_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Handles one message another thread sent to this one; false when none.
// Takes and gives back the lock.
bool handle_one_sent(std::unique_lock<std::mutex>& lock, desktop& d, const std::shared_ptr<thread_queue>& queue);

// Sleeps on the queue until something arrives, the tick count moves, or the
// tick count reaches `until` (or the next timer's due time); `now` is the
// caller's reading of the tick count.
void wait_on_queue(std::unique_lock<std::mutex>& lock, thread_queue& queue, std::optional<ULONGLONG> until,
                   ULONGLONG now);

// The tick count was frozen, moved or let go: every waiting thread looks again.
void wake_message_waiters();

// Empties every queue (waiting senders get 0).
void empty_queues(desktop& d);

}  // namespace platform::detail

#include "platform/detail/message_queues.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"
#include "platform/detail/clock.h"
#include "platform/last_error.h"

namespace platform::detail {
namespace {

void forget_thread(DWORD tid);

// A thread's queue and windows go when the thread ends, as the system
// destroys a thread's windows with it.
struct queue_keeper {
  DWORD tid = 0;
  std::shared_ptr<thread_queue> queue;  // the thread's, also in the desktop's map
  queue_keeper() = default;
  queue_keeper(const queue_keeper&) = delete;
  queue_keeper& operator=(const queue_keeper&) = delete;
  ~queue_keeper() {
    if (tid) forget_thread(tid);
  }
};

thread_local queue_keeper keeper;

void finish_reply(desktop& d, const sent_message_item& item, LRESULT result) {
  if (!item.reply) return;
  item.reply->done = true;
  item.reply->result = result;
  if (auto sender = queue_of(d, item.reply->sender)) sender->wake.notify_all();
}

void forget_thread(DWORD tid) {
  auto& d = the_desktop();
  std::lock_guard lock(d.mutex);
  std::vector<HWND> gone;
  for (HWND top : std::vector<HWND>(d.top_level))
    if (auto* w = find_window(d, top); w && w->own && w->tid == tid) gone.push_back(top);
  for (auto& [handle, w] : d.windows)
    if (w.own && w.tid == tid && w.own->message_only) gone.push_back(handle);
  for (HWND window : gone) remove_window_record(d, window);
  if (auto queue = queue_of(d, tid)) {
    for (const auto& item : queue->sent) finish_reply(d, item, 0);
    d.queues.erase(tid);
  }
  d.active.erase(tid);
  d.focus.erase(tid);
}

}  // namespace

const std::shared_ptr<thread_queue>& own_queue(desktop& d) {
  // Kept by the thread itself: the loop asks for it at every wake-up. The
  // map's entry goes only when the thread ends.
  if (!keeper.queue) {
    const DWORD tid = current_thread_id();
    auto& queue = d.queues[tid];
    if (!queue) {
      queue = std::make_shared<thread_queue>();
      queue->tid = tid;
    }
    keeper.tid = tid;
    keeper.queue = queue;
  }
  return keeper.queue;
}

std::shared_ptr<thread_queue> queue_of(desktop& d, DWORD tid) {
  auto it = d.queues.find(tid);
  return it == d.queues.end() ? nullptr : it->second;
}

bool post_locked(desktop& d, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<thread_queue> queue;
  if (!window) {
    queue = own_queue(d);
  } else {
    window_record* w = find_window(d, window);
    if (!w || !w->own) return false;
    queue = queue_of(d, w->tid);
  }
  if (!queue) return false;
  queue->posted.push_back(MSG{window, message, wparam, lparam, GetTickCount(), d.cursor});
  queue->fresh |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  queue->wake.notify_all();
  return true;
}

LRESULT call_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC procedure = nullptr;
  {
    auto& d = the_desktop();
    std::lock_guard lock(d.mutex);
    if (own_window* own = find_own(d, window)) procedure = own->procedure;
  }
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

bool handle_one_sent(std::unique_lock<std::mutex>& lock, desktop& d, const std::shared_ptr<thread_queue>& queue) {
  if (queue->sent.empty()) return false;
  sent_message_item item = std::move(queue->sent.front());
  queue->sent.pop_front();
  lock.unlock();
  const LRESULT result = call_procedure(item.window, item.message, item.wparam, item.lparam);
  lock.lock();
  finish_reply(d, item, result);
  return true;
}

LRESULT deliver(const delivery& message) {
  auto& d = the_desktop();
  std::unique_lock lock(d.mutex);
  window_record* w = find_window(d, message.window);
  if (!w || !w->own) return 0;
  if (message.mode == delivery::how::post) {
    post_locked(d, message.window, message.message, message.wparam, message.lparam);
    return 0;
  }
  const bool same_thread = w->tid == current_thread_id();
  if (same_thread && message.mode != delivery::how::system) {
    lock.unlock();
    return call_procedure(message.window, message.message, message.wparam, message.lparam);
  }
  auto target = queue_of(d, w->tid);
  if (!target) return 0;
  sent_message_item item{message.window, message.message, message.wparam, message.lparam, nullptr, message.data};
  if (message.mode != delivery::how::send || same_thread) {
    target->sent.push_back(std::move(item));
    target->fresh |= QS_SENDMESSAGE;
    target->wake.notify_all();
    return 0;
  }
  // Across threads the sender waits, handling what others send to it meanwhile.
  auto mine = own_queue(d);
  auto reply = std::make_shared<send_reply>();
  reply->sender = mine->tid;
  item.reply = reply;
  target->sent.push_back(std::move(item));
  target->fresh |= QS_SENDMESSAGE;
  target->wake.notify_all();
  while (!reply->done) {
    if (handle_one_sent(lock, d, mine)) continue;
    mine->wake.wait(lock);
  }
  return reply->result;
}

LRESULT system_send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return deliver({delivery::how::send, window, message, wparam, lparam});
}

void deliver_all(const std::vector<delivery>& deliveries) {
  for (const auto& message : deliveries) deliver(message);
}

void wait_on_queue(std::unique_lock<std::mutex>& lock, thread_queue& queue, std::optional<ULONGLONG> until,
                   ULONGLONG now) {
  if (tick_count_frozen()) {
    queue.wake.wait(lock);
    return;
  }
  // A timer already due was the caller's to take; only later ones end a wait.
  for (const auto& t : queue.timers)
    if (t.due > now) until = until ? std::min(*until, t.due) : t.due;
  if (!until) {
    queue.wake.wait(lock);
    return;
  }
  if (*until <= now) return;
  // An unfrozen tick count is the steady clock's milliseconds.
  queue.wake.wait_for(lock, std::chrono::milliseconds(*until - now));
}

void wake_message_waiters() {
  auto& d = the_desktop();
  std::lock_guard lock(d.mutex);
  for (auto& [tid, queue] : d.queues) queue->wake.notify_all();
}

void empty_queues(desktop& d) {
  for (auto& [tid, queue] : d.queues) {
    for (const auto& item : queue->sent) finish_reply(d, item, 0);
    queue->sent.clear();
    queue->posted.clear();
    queue->timers.clear();
    queue->quit = false;
    queue->quit_code = 0;
    queue->fresh = 0;
    queue->wake.notify_all();
  }
}

}  // namespace platform::detail

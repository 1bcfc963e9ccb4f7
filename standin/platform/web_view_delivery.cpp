/*
 * Runs web view callbacks on the thread each delivery names, by posting a message to that thread's
 * message-only window and looking the callback up by id when the message is dispatched. A thread
 * has to call prepare_web_view_thread first; a delivery to a thread without a window is dropped.
 * While holding is on, new deliveries wait in a queue, from which the driver functions post them
 * in order or by index. All of this state sits in one gate, whose mutex is taken before the
 * desktop's.
 */
#include "platform/detail/web_view_delivery.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/detail/message_queues.h"
#include "platform/detail/threads.h"
#include "platform/detail/window_table.h"
#include "platform/driver.h"
#include "platform/processes.h"

namespace {

using platform::detail::web_view_delivery;

// The runtime's private message to its window; the number never reaches
// the program's own windows.
constexpr UINT delivery_message = WM_APP + 0x3A01;

struct gate {
  std::mutex mutex;
  bool holding = false;
  std::deque<web_view_delivery> held;
  std::map<WPARAM, std::function<void()>> posted;
  WPARAM next = 0;
  std::map<DWORD, HWND> windows;  // each thread's delivery window
};

gate& the_gate() {
  static gate g;
  return g;
}

LRESULT delivery_procedure(HWND /*window*/, UINT message, WPARAM id, LPARAM /*lparam*/) {
  if (message != delivery_message) return 0;
  std::function<void()> run;
  {
    auto& g = the_gate();
    std::lock_guard lock(g.mutex);
    auto it = g.posted.find(id);
    if (it == g.posted.end()) return 0;
    // The callback is moved out and its entry erased under the lock, but it runs after the lock is
    // released, so it may itself call deliver_web_view. An id with no entry, such as one left in a
    // message queue across a reset, is ignored.
    run = std::move(it->second);
    g.posted.erase(it);
  }
  run();
  return 0;
}

// Under the gate's lock. False when the thread or its window is gone (the
// delivery is dropped, as the runtime's are with their thread).
bool post_locked(gate& g, web_view_delivery& delivery) {
  auto window = g.windows.find(delivery.thread);
  if (window == g.windows.end()) return false;
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  const WPARAM id = ++g.next;
  if (!platform::detail::post_locked(d, window->second, delivery_message, id, 0)) return false;
  // The entry can follow the post because the caller still holds the gate's lock, which
  // delivery_procedure needs for its lookup. After a failed post, run has not been moved, so the
  // caller still owns it.
  g.posted.emplace(id, std::move(delivery.run));
  return true;
}

}  // namespace

namespace platform::detail {

void prepare_web_view_thread() {
  auto& g = the_gate();
  std::lock_guard gate_lock(g.mutex);
  const DWORD tid = current_thread_id();
  auto& d = the_desktop();
  std::lock_guard lock(d.mutex);
  if (auto it = g.windows.find(tid); it != g.windows.end() && find_window(d, it->second)) return;
  window_record w;
  w.pid = GetCurrentProcessId();
  w.tid = tid;
  w.class_name = web_view_window_class;
  own_window own;
  own.procedure = &delivery_procedure;
  own.message_only = true;
  w.own = std::move(own);
  const HWND window = new_window_handle(d);
  own_queue(d);
  d.windows.emplace(window, std::move(w));
  g.windows[tid] = window;
}

void deliver_web_view(web_view_delivery delivery) {
  web_view_delivery dropped;
  {
    auto& g = the_gate();
    std::lock_guard lock(g.mutex);
    if (g.holding) {
      g.held.push_back(std::move(delivery));
      return;
    }
    if (!post_locked(g, delivery)) dropped = std::move(delivery);
  }
  // What a dropped delivery holds (the program's handlers) goes outside the lock.
}

void reset_web_view_deliveries() {
  std::deque<web_view_delivery> held;
  std::map<WPARAM, std::function<void()>> posted;
  {
    auto& g = the_gate();
    std::lock_guard lock(g.mutex);
    held.swap(g.held);
    posted.swap(g.posted);
    // The id counter is left running, so a message posted before the reset cannot match a callback
    // posted after it.
    g.windows.clear();
    g.holding = false;
  }
}

}  // namespace platform::detail

namespace platform::driver {

void hold_web_view_deliveries(bool hold) {
  std::vector<web_view_delivery> dropped;
  {
    auto& g = the_gate();
    std::lock_guard lock(g.mutex);
    g.holding = hold;
    if (hold) return;
    while (!g.held.empty()) {
      web_view_delivery next = std::move(g.held.front());
      g.held.pop_front();
      if (!post_locked(g, next)) dropped.push_back(std::move(next));
    }
  }
}

std::vector<std::string> held_web_view_deliveries() {
  auto& g = the_gate();
  std::lock_guard lock(g.mutex);
  std::vector<std::string> out;
  for (const auto& delivery : g.held) out.push_back(delivery.what);
  return out;
}

bool release_web_view_delivery(std::size_t index) {
  web_view_delivery next;
  bool posted = false;
  {
    auto& g = the_gate();
    std::lock_guard lock(g.mutex);
    // With A, B and C held, index 1 posts B and leaves A and C. False means either a bad index,
    // which changes nothing, or a failed post, which still removes the delivery.
    if (index >= g.held.size()) return false;
    next = std::move(g.held[index]);
    g.held.erase(g.held.begin() + static_cast<std::ptrdiff_t>(index));
    posted = post_locked(g, next);
  }
  return posted;
}

std::size_t release_web_view_deliveries() {
  std::size_t released = 0;
  for (;;) {
    {
      auto& g = the_gate();
      std::lock_guard lock(g.mutex);
      if (g.held.empty()) return released;
    }
    // The lock is not held here, as release_web_view_delivery takes the same non-recursive mutex.
    if (release_web_view_delivery(0)) ++released;
  }
}

std::size_t undispatched_web_view_deliveries() {
  auto& g = the_gate();
  std::lock_guard lock(g.mutex);
  return g.posted.size();
}

}  // namespace platform::driver

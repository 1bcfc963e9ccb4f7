/*
 * Queues messages for threads and windows and hands them out again in a fixed order. Posting,
 * quitting and setting timers change a thread's queue under the desktop's mutex; peek is the one
 * place that takes from it, and PeekMessageW, GetMessageW and pump_messages all go through it.
 * MsgWaitForMultipleObjectsEx reads the same queue and takes nothing; it tells new input from old
 * by fresh and looked_at, which peek resets. Registered message numbers and the process's message
 * filter sit in tables with mutexes of their own, and the filter's lock is let go before the
 * desktop's is taken.
 */
#include "platform/messages.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/desktop_windows.h"
#include "platform/detail/message_filter.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/state.h"
#include "platform/detail/token.h"
#include "platform/driver.h"
#include "platform/keyboard_input.h"
#include "platform/last_error.h"

namespace {

using platform::detail::desktop;
using platform::detail::thread_queue;

// A filter value, not a window: it is compared and must not be looked up in the window table.
const HWND thread_messages_only = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

using platform::detail::injected;

// Both ends belong to the range, and 0, 0 stands for no limit. A first above last matches nothing.
bool in_range(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A window filter matches that exact handle only, so messages of its child windows stay in the
// queue.
bool window_matches(HWND message_window, HWND filter) {
  if (!filter) return true;
  if (filter == thread_messages_only) return message_window == nullptr;
  return message_window == filter;
}

// The thread's next message by the system's order: sent messages (handled
// here), posted ones, the quit message, then due timers.
bool peek(std::unique_lock<std::mutex>& lock, desktop& d, const std::shared_ptr<thread_queue>& queue, MSG& out,
          HWND filter, UINT first, UINT last, bool remove, bool leave_quit = false) {
  // Runs until no sent message is left. The queue is read only afterwards, since handling a
  // message may post others, set timers or ask to quit.
  while (platform::detail::handle_one_sent(lock, d, queue)) {
  }
  const ULONGLONG now = GetTickCount64();
  // The look counts even when nothing matches or the message is left in place. A later wait
  // without MWMO_INPUTAVAILABLE then ignores what was already queued here.
  queue->fresh = 0;
  queue->looked_at = now;
  auto& posted = queue->posted;
  // Takes the oldest match; messages the filter skips keep their place and order.
  auto it = std::find_if(posted.begin(), posted.end(), [&](const MSG& m) {
    return window_matches(m.hwnd, filter) && in_range(m.message, first, last);
  });
  if (it != posted.end()) {
    out = *it;
    if (remove) posted.erase(it);
    return true;
  }
  // Quit is a flag on the queue, turned into a message only when no posted message matches. It has
  // no window, so a filter for one window holds it back.
  if (queue->quit && !leave_quit && window_matches(nullptr, filter) && in_range(WM_QUIT, first, last)) {
    out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quit_code), 0, GetTickCount(), d.cursor};
    if (remove) queue->quit = false;
    return true;
  }
  // Among the due timers that match, the one due longest wins; on a tie the earlier entry stays.
  // With now at 1000 and timers due at 990 and 980, the second is taken.
  platform::detail::timer* due = nullptr;
  for (auto& t : queue->timers)
    if (t.due <= now && window_matches(t.window, filter) && in_range(WM_TIMER, first, last) &&
        (!due || t.due < due->due))
      due = &t;
  if (due) {
    out = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure), GetTickCount(), d.cursor};
    // Counts from now, not from the old due time, so missed intervals are not made up. A 100 ms
    // timer due at 1000 and taken at 1350 is next due at 1450 and gives one message, not four.
    if (remove) due->due = now + due->interval;
    return true;
  }
  return false;
}

// Any other handle must be a window of this process made by the calling thread. Reads the window
// table, so the desktop's lock must be held.
bool filter_window_ok(desktop& d, HWND filter) {
  if (!filter || filter == thread_messages_only) return true;
  auto* w = platform::detail::find_window(d, filter);
  return w && w->own && w->tid == platform::detail::current_thread_id();
}

// Gives the QS_ bits of what the queue holds now. With only_fresh, a timer counts only if it came
// due after the last look: looked at 1000, one due at 990 is old and one due at 1010 is new.
DWORD waiting_input(const thread_queue& queue, ULONGLONG now, bool only_fresh) {
  DWORD present = 0;
  if (!queue.sent.empty()) present |= QS_SENDMESSAGE;
  if (!queue.posted.empty() || queue.quit) present |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const auto& t : queue.timers)
    if (t.due <= now && (!only_fresh || t.due > queue.looked_at)) present |= QS_TIMER;
  if (!only_fresh) return present;
  // Timers are judged by time above, so they bypass fresh. The other kinds must be both still in
  // the queue and marked as arrived since the last look.
  return (present & QS_TIMER) | (present & queue.fresh);
}

// Maps folded names to message numbers. Entries are not removed, so a number once given stays with
// its name while the process runs.
struct registered_messages {
  std::mutex mutex;
  std::map<std::wstring, UINT> numbers;
  UINT next = 0xC100;
};

registered_messages& registry() {
  static registered_messages r;
  return r;
}

// Folds only A to Z, so two names that differ in the case of other letters get different numbers.
std::wstring folded(LPCWSTR name) {
  std::wstring key(name);
  for (auto& c : key)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return key;
}

// Messages allowed for the whole process. Choices for a single window are kept with that window,
// in its message_filter.
struct process_filter {
  std::mutex mutex;
  std::set<UINT> allowed;
};

process_filter& filter_state() {
  static process_filter f;
  return f;
}

}  // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (injected("PostMessageW")) return FALSE;
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  // Posts one copy per top-level window, and succeeds even when there is none.
  if (window == HWND_BROADCAST) {
    for (HWND top : d.top_level) platform::detail::post_locked(d, top, message, wparam, lparam);
    return TRUE;
  }
  if (window && !platform::detail::find_window(d, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Another application's window takes the message and does nothing we see.
  platform::detail::post_locked(d, window, message, wparam, lparam);
  return TRUE;
}

// Only sets the flag, so a second call before the quit message is taken replaces the code and
// there is still one message. The fresh bits let a wait that counts only new input see it.
void PostQuitMessage(int exit_code) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto queue = platform::detail::own_queue(d);
  queue->quit = true;
  queue->quit_code = exit_code;
  queue->fresh |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// Only the PM_REMOVE bit of remove matters here. Without it a quit flag or a due timer stays as it
// is, and the next call finds it again.
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
  if (!message) return FALSE;
  auto& d = platform::detail::the_desktop();
  std::unique_lock lock(d.mutex);
  if (!filter_window_ok(d, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return peek(lock, d, platform::detail::own_queue(d), *message, window, first, last, (remove & PM_REMOVE) != 0)
             ? TRUE
             : FALSE;
}

// The error result -1 is nonzero, so a caller that tests only for zero takes an error for a
// message.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
  if (!message) return -1;
  auto& d = platform::detail::the_desktop();
  std::unique_lock lock(d.mutex);
  if (!filter_window_ok(d, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = platform::detail::own_queue(d);
  // A wake does not promise a message that passes the filter, so each one leads to a new peek. No
  // deadline is given to the wait.
  while (!peek(lock, d, queue, *message, window, first, last, true))
    platform::detail::wait_on_queue(lock, *queue, std::nullopt, GetTickCount64());
  // Judged by the message itself, so a WM_QUIT put in the queue with PostMessageW gives 0 as well.
  return message->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message) return FALSE;
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message || !message->hwnd) return 0;
  {
    // The lock covers only the checks. It must be free before a procedure runs, because procedures
    // may call functions here that take the same mutex, which is not recursive.
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = platform::detail::find_window(d, message->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (!w->own || w->tid != platform::detail::current_thread_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  // peek put the timer's procedure into lParam; with a null one the message goes on to the
  // window's procedure.
  if (message->message == WM_TIMER && message->lParam) {
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  return platform::detail::call_procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* /*handles*/, DWORD milliseconds, DWORD wake_mask,
                                  DWORD flags) {
  if (injected("MsgWaitForMultipleObjectsEx")) return WAIT_FAILED;
  if (count > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto& d = platform::detail::the_desktop();
  std::unique_lock lock(d.mutex);
  const auto& queue = platform::detail::own_queue(d);
  const bool only_fresh = (flags & MWMO_INPUTAVAILABLE) == 0;
  ULONGLONG now = GetTickCount64();
  std::optional<ULONGLONG> until;
  // The 64-bit sum does not wrap as a 32-bit tick count would. A time-out of 0 makes the deadline
  // now, so the queue is checked once and the call returns.
  if (milliseconds != INFINITE) until = now + milliseconds;
  for (;; now = GetTickCount64()) {
    // Input is tested before the deadline, so input that is there when the time runs out still
    // wins. It stays queued for a later peek.
    if (waiting_input(*queue, now, only_fresh) & wake_mask) return WAIT_OBJECT_0 + count;
    if (until && now >= *until) return WAIT_TIMEOUT;
    platform::detail::wait_on_queue(lock, *queue, until, now);
  }
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  if (injected("SetTimer")) return 0;
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  if (window) {
    auto* w = platform::detail::find_window(d, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers live in the calling thread's queue, so only that thread's windows can have one.
    if (!w->own || w->tid != platform::detail::current_thread_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  auto queue = platform::detail::own_queue(d);
  // An interval of 0 becomes 10. The lower bound also puts a timer's next due time after the
  // moment it was taken.
  const UINT interval = std::clamp<UINT>(milliseconds, 10, 0x7FFFFFFF);
  auto& timers = queue->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const platform::detail::timer& t) { return t.window == window && t.id == id; });
  if (it == timers.end()) {
    if (!window) {
      // A thread timer's id is the system's choice, never one in use.
      static UINT_PTR next_thread_timer = 0x7F00;
      // The id the caller passed is dropped for a new thread timer. The counter goes up before
      // use, so the first id is 0x7F01; it is shared by the threads under the desktop's lock.
      do {
        id = ++next_thread_timer;
      } while (std::any_of(timers.begin(), timers.end(),
                           [&](const platform::detail::timer& t) { return !t.window && t.id == id; }));
    }
    timers.push_back({window, id, interval, procedure, 0});
    // push_back may move the elements, so the iterator is taken anew. The due time of 0 just
    // stored is replaced below before the lock is released.
    it = timers.end() - 1;
  }
  it->interval = interval;
  it->procedure = procedure;
  it->due = GetTickCount64() + interval;
  queue->wake.notify_all();
  // 0 means failure, so a window's timer with id 0 reports 1. It is still stored under 0, and
  // KillTimer needs 0 to find it.
  return window && id == 0 ? 1 : id;
}

// Searches the calling thread's queue only. Since peek makes WM_TIMER from the timer entry,
// erasing the entry leaves no message of it behind in the queue.
BOOL KillTimer(HWND window, UINT_PTR id) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto queue = platform::detail::own_queue(d);
  auto& timers = queue->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const platform::detail::timer& t) { return t.window == window && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // emplace leaves a known name as it is, and the number is used up only for a new one: the first
  // name gets 0xC100, the second 0xC101.
  auto [it, added] = r.numbers.emplace(folded(name), r.next);
  if (added) ++r.next;
  return it->second;
}

BOOL ChangeWindowMessageFilter(UINT message, DWORD flag) {
  if (injected("ChangeWindowMessageFilter")) return FALSE;
  if (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& f = filter_state();
  std::lock_guard lock(f.mutex);
  // The set holds no counts, so one removal undoes any number of additions, and removing a message
  // not in it still succeeds.
  if (flag == MSGFLT_ADD)
    f.allowed.insert(message);
  else
    f.allowed.erase(message);
  return TRUE;
}

BOOL ChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT status) {
  if (injected("ChangeWindowMessageFilterEx")) return FALSE;
  if ((status && status->cbSize != sizeof(CHANGEFILTERSTRUCT)) || action > MSGFLT_DISALLOW) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool process_allows;
  {
    // The answer is copied so that the two locks are not held together; it serves only the status
    // reported below.
    auto& f = filter_state();
    std::lock_guard lock(f.mutex);
    process_allows = f.allowed.count(message) != 0;
  }
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->own) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto& filter = w->own->message_filter;
  auto it = filter.find(message);
  // An entry of false and no entry at all both count as not allowed.
  const bool window_allows = it != filter.end() && it->second;
  DWORD info = MSGFLTINFO_NONE;
  if (action == MSGFLT_ALLOW) {
    if (window_allows) info = MSGFLTINFO_ALREADYALLOWED_FORWND;
    filter[message] = true;
  } else if (action == MSGFLT_DISALLOW) {
    // The process's filter is asked first when a message arrives, so disallowing it for the window
    // does not stop it; the status says so.
    if (process_allows)
      info = MSGFLTINFO_ALLOWED_HIGHER;
    else if (!window_allows)
      info = MSGFLTINFO_ALREADYDISALLOWED_FORWND;
    filter[message] = false;
  } else {
    filter.erase(message);
  }
  if (status) status->ExtStatus = info;
  return TRUE;
}

namespace platform::detail {

// Messages below WM_USER pass unasked: 0x03FF does, 0x0400 is checked. In an elevated process
// either the process's filter or the window's can then let one through, and a window without an
// own record gets none.
bool reaches_from_lower_integrity(HWND window, UINT message) {
  if (message < WM_USER || !token_elevated()) return true;
  {
    auto& f = filter_state();
    std::lock_guard lock(f.mutex);
    if (f.allowed.count(message)) return true;
  }
  auto& d = the_desktop();
  std::lock_guard lock(d.mutex);
  own_window* own = find_own(d, window);
  if (!own) return false;
  auto it = own->message_filter.find(message);
  return it != own->message_filter.end() && it->second;
}

// Clears the process-wide set only; the windows' own filters and the registered numbers stay.
void reset_message_filter() {
  auto& f = filter_state();
  std::lock_guard lock(f.mutex);
  f.allowed.clear();
}

}  // namespace platform::detail

namespace platform::driver {

// Handles what the calling thread's queue holds, without waiting, and returns the count. The quit
// flag is left for quit_posted. Timers that are taken move at least 10 ms ahead, so with a frozen
// clock they cannot keep the loop going.
std::size_t pump_messages() {
  std::size_t handled = 0;
  for (;;) {
    MSG message{};
    {
      // This scope ends before the dispatch, which takes the same mutex itself.
      auto& d = detail::the_desktop();
      std::unique_lock lock(d.mutex);
      if (!peek(lock, d, detail::own_queue(d), message, nullptr, 0, 0, true, true)) return handled;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    ++handled;
  }
}

// Reads the flag without clearing it, so the answer stays until PeekMessageW or GetMessageW
// removes the quit message.
std::optional<int> quit_posted() {
  auto& d = detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto queue = detail::own_queue(d);
  if (!queue->quit) return std::nullopt;
  return queue->quit_code;
}

}  // namespace platform::driver

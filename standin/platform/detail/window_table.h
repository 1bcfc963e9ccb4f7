// The window table: every window of the desktop (other applications' and the
// program's own) and each thread's message queue, under one lock. A window
// procedure is never called with the lock held: a call works out what to
// send under the lock and sends it after (see detail/message_queues.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/queue_wake.h"
#include "platform/dialogs.h"
#include "platform/driver.h"
#include "platform/messages.h"
#include "platform/window_classes.h"
#include "platform/windows_types.h"

namespace platform::detail {

// What only the program's own windows have.
struct own_window {
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};  // screen coordinates, or the parent's client coordinates
  LONG_PTR user_data = 0;
  LONG_PTR id = 0;  // a child's control id
  std::vector<LONG_PTR> extra;
  HICON big_icon = nullptr;
  HICON small_icon = nullptr;
  HFONT font = nullptr;
  bool message_only = false;
  bool destroying = false;
  bool button_announced = false;  // the taskbar told it of its button
  std::map<UINT, bool> message_filter;
  // Dialogs and controls.
  bool dialog = false;
  DLGPROC dialog_procedure = nullptr;
  LONG_PTR message_result = 0;
  LONG_PTR dialog_user = 0;
  std::optional<INT_PTR> end_result;
  WPARAM check = 0;       // a button's check state
  HICON image = nullptr;  // a static's icon (STM_SETICON)
  bool marquee = false;   // a progress bar's marquee runs
  int default_id = 0;     // a dialog's DM_SETDEFID, 0: none
};

struct window_record {
  DWORD pid = 0;
  DWORD tid = 0;
  std::wstring text;
  std::wstring class_name;
  HWND owner = nullptr;
  HWND parent = nullptr;
  bool enabled = true;
  std::vector<HWND> children;
  bool address_control = false;  // Enter opens its text
  std::vector<std::wstring> opened;
  std::optional<own_window> own;
};

// The answer a sender waits for.
struct send_reply {
  bool done = false;
  LRESULT result = 0;
  DWORD sender = 0;
};

struct sent_message_item {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  std::shared_ptr<send_reply> reply;        // null: nobody waits
  std::shared_ptr<std::vector<BYTE>> data;  // what lparam points into
};

struct timer {
  HWND window;
  UINT_PTR id;
  UINT interval;
  TIMERPROC procedure;
  ULONGLONG due;
};

struct thread_queue {
  DWORD tid = 0;
  queue_wake wake;
  std::deque<MSG> posted;
  std::deque<sent_message_item> sent;
  std::vector<timer> timers;
  bool quit = false;
  int quit_code = 0;
  DWORD fresh = 0;  // QS_ bits of what arrived since the thread last looked
  ULONGLONG looked_at = 0;
};

struct desktop {
  std::mutex mutex;
  std::map<HWND, window_record> windows;
  std::vector<HWND> top_level;
  HWND foreground = nullptr;
  std::vector<HWND> foreground_history;  // oldest first
  std::uintptr_t next = 0x20000;
  std::vector<driver::sent_message> messages;
  std::shared_ptr<const driver::window_call_hook> hook;
  std::map<DWORD, std::shared_ptr<thread_queue>> queues;
  std::map<DWORD, HWND> active;  // per thread
  std::map<DWORD, HWND> focus;   // per thread
  POINT cursor{960, 540};
};

desktop& the_desktop();

// Under the lock.
HWND new_window_handle(desktop& d);
window_record* find_window(desktop& d, HWND window);
own_window* find_own(desktop& d, HWND window);
HWND top_level_of(desktop& d, HWND window);
// Removes the window and its children from the table, nothing sent.
void remove_window_record(desktop& d, HWND window);
// Whether the taskbar shows a button for the window (the program's
// unowned top-level windows, or any with WS_EX_APPWINDOW; no tool windows).
bool has_taskbar_button(const window_record& w);

}  // namespace platform::detail

// A window of the program whose procedure writes down every message it gets
// (and on which thread) before the default handling; tests read the log.
#pragma once

#include <mutex>
#include <vector>

#include "platform/windows.h"

namespace qv_test {

struct received_message {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD thread;
};

class message_log {
 public:
  void add(const received_message& m) {
    std::lock_guard lock(mutex_);
    messages_.push_back(m);
  }
  std::vector<received_message> of(HWND window, UINT message) const {
    std::lock_guard lock(mutex_);
    std::vector<received_message> out;
    for (const auto& m : messages_)
      if (m.window == window && m.message == message) out.push_back(m);
    return out;
  }
  std::vector<received_message> all() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<UINT> numbers(HWND window) const {
    std::lock_guard lock(mutex_);
    std::vector<UINT> out;
    for (const auto& m : messages_)
      if (m.window == window) out.push_back(m.message);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<received_message> messages_;
};

inline message_log& window_log() {
  static message_log log;
  return log;
}

inline LRESULT recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  window_log().add({window, message, wparam, lparam, GetCurrentThreadId()});
  return DefWindowProcW(window, message, wparam, lparam);
}

// A top-level window of the recording class, made on the calling thread.
inline HWND make_recording_window(const wchar_t* title = L"Recording", DWORD style = WS_OVERLAPPEDWINDOW,
                                  HWND parent = nullptr) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &recording_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QvRecording";
  RegisterClassExW(&window_class);  // the class may be there already
  return CreateWindowExW(0, L"QvRecording", title, style, 100, 100, 400, 300, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace qv_test

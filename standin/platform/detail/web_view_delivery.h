// How the web view's completions and events reach their thread: each is
// posted to a message-only window of the thread that owns the object and
// runs when that thread dispatches its messages, as the runtime's own do.
// While the driver holds them, they wait in order until it releases them.
#pragma once

#include <functional>
#include <string>

#include "platform/windows_types.h"

namespace platform::detail {

// The class of the runtime's window; the driver does not count it among
// the program's.
inline constexpr const wchar_t* web_view_window_class = L"WebView2MessageWindow";

struct web_view_delivery {
  std::string what;  // for the driver: "NavigationStarting file:///..."
  DWORD thread;
  std::function<void()> run;
};

// The calling thread's delivery window, made on first use.
void prepare_web_view_thread();
void deliver_web_view(web_view_delivery delivery);
void reset_web_view_deliveries();

}  // namespace platform::detail

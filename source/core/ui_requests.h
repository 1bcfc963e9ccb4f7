// What the layers below the interface ask of it: queue an event or an
// alert, open an address, hand a script to the assistant page, look after
// the page's cache. Tracking does not link the interface: the interface
// implements this (ui/ui_request_handler.h) and start-up installs it, so the
// dependency runs one way, ui -> tracking, and tests can stand in for it.
#pragma once

#include <memory>
#include <string>

#include "core/ui_event.h"

namespace qv {

class ui_requests {
 public:
  virtual ~ui_requests() = default;
  // Any thread: the interface thread carries each out later.
  virtual void queue_event(const ui_event& event) = 0;
  virtual void queue_alert_message(std::string text) = 0;
  virtual void open_url(const std::string& url) = 0;
  virtual void send_javascript(std::string script) = 0;
  // Tells the assistant page the setting strict_focus.
  virtual void send_strict_focus_setting() = 0;
  // The assistant page's cache (the interface's WebviewCacheManager).
  virtual void write_bundled_assistant_files() = 0;
  virtual bool refresh_assistant_cache() = 0;
  virtual void reset_assistant_cache_to_bundled() = 0;
};

// Start-up installs the interface's side once, before the worker threads
// start; empty uninstalls it.
void install_ui_requests(std::shared_ptr<ui_requests> requests);
// The installed one; without one, a stand-in that logs each request at
// LOG_ERRORS and drops it (refresh_assistant_cache answers false).
std::shared_ptr<ui_requests> current_ui_requests();

}  // namespace qv

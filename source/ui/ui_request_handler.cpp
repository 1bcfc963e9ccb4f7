// Answering the layers' requests (core/ui_requests.h) through the interface object.
#include "ui/ui_request_handler.h"

#include <utility>

#include "ui/ui.h"
#include "ui/webview_cache_manager.h"

namespace qv {
namespace {

// Asks ui::instance() on every call, so it follows the object tests put in
// its place.
class ui_request_handler final : public ui_requests {
 public:
  void queue_event(const ui_event& event) override { ui::instance()->queue_event(event); }
  void queue_alert_message(std::string text) override { ui::instance()->queue_alert_message(std::move(text)); }
  void open_url(const std::string& url) override { ui::instance()->ux_open_url(url); }
  void send_javascript(std::string script) override { ui::send_javascript(std::move(script)); }
  void send_strict_focus_setting() override { ui::send_strict_focus_setting(); }
  void write_bundled_assistant_files() override { WebviewCacheManager::writeBundledAssistantFiles(); }
  bool refresh_assistant_cache() override { return WebviewCacheManager::refreshLocalAssistantCache(); }
  void reset_assistant_cache_to_bundled() override { WebviewCacheManager::resetAssistantCacheToBundled(); }
};

}  // namespace

std::shared_ptr<ui_requests> make_ui_request_handler() { return std::make_shared<ui_request_handler>(); }

void install_ui_request_handler() { install_ui_requests(make_ui_request_handler()); }

}  // namespace qv

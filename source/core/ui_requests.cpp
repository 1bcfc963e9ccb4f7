// The interface seam: the handler start-up installs, and what the layers below call.
#include "core/ui_requests.h"

#include <utility>

#include "core/debug_log.h"
#include "core/setting.h"

namespace qv {
namespace {

// No interface to ask: a request is a fault of start-up, logged, never a
// crash of the thread that made it.
class no_interface final : public ui_requests {
 public:
  void queue_event(const ui_event& event) override { dropped("event " + std::to_string(event.type)); }
  void queue_alert_message(std::string) override { dropped("alert"); }
  void open_url(const std::string&) override { dropped("address to open"); }
  void send_javascript(std::string) override { dropped("page script"); }
  void send_strict_focus_setting() override { dropped("strict focus setting"); }
  void write_bundled_assistant_files() override { dropped("built-in page files"); }
  bool refresh_assistant_cache() override {
    dropped("page cache refresh");
    return false;
  }
  void reset_assistant_cache_to_bundled() override { dropped("page cache reset"); }

 private:
  static void dropped(const std::string& what) {
    debug_log::write("[ui_requests] no user interface installed; dropped: " + what, LOG_ERRORS);
  }
};

qv::setting<std::shared_ptr<ui_requests>>& installed() {
  static qv::setting<std::shared_ptr<ui_requests>> requests;
  return requests;
}

}  // namespace

void install_ui_requests(std::shared_ptr<ui_requests> requests) { installed().set(std::move(requests)); }

std::shared_ptr<ui_requests> current_ui_requests() {
  if (auto requests = installed().get()) return requests;
  static const auto none = std::make_shared<no_interface>();
  return none;
}

}  // namespace qv

#include "core/ui_requests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/sandbox.h"

namespace {

// Records what reaches the interface, as text.
class recording_requests final : public qv::ui_requests {
 public:
  std::vector<std::string> seen;
  void queue_event(const ui_event& event) override { seen.push_back("event " + std::to_string(event.type)); }
  void queue_alert_message(std::string text) override { seen.push_back("alert " + text); }
  void open_url(const std::string& url) override { seen.push_back("open " + url); }
  void send_javascript(std::string script) override { seen.push_back("script " + script); }
  void send_strict_focus_setting() override { seen.push_back("strict focus"); }
  void write_bundled_assistant_files() override { seen.push_back("write built-in"); }
  bool refresh_assistant_cache() override {
    seen.push_back("refresh");
    return true;
  }
  void reset_assistant_cache_to_bundled() override { seen.push_back("reset"); }
};

class UiRequests : public qv_test::sandboxed_test {
 protected:
  UiRequests() {
    debug_log::init();
    config::instance().debug_log_level.set(LOG_ERRORS);
  }
  ~UiRequests() override { qv::install_ui_requests(nullptr); }
};

TEST_F(UiRequests, WithoutAnInterfaceEachRequestIsLoggedAndDropped) {
  qv::install_ui_requests(nullptr);
  const auto none = qv::current_ui_requests();
  ASSERT_NE(none, nullptr);
  ui_event reload;
  reload.type = UI_EVENT_RELOAD_ASSISTANT;
  none->queue_event(reload);
  none->queue_alert_message("meeting soon");
  none->open_url("https://web.example/blocked");
  EXPECT_FALSE(none->refresh_assistant_cache());
  EXPECT_TRUE(qv_test::log_contains("[ui_requests] no user interface installed; dropped: event 4"));
  EXPECT_TRUE(qv_test::log_contains("[ui_requests] no user interface installed; dropped: alert"));
  EXPECT_TRUE(qv_test::log_contains("[ui_requests] no user interface installed; dropped: address to open"));
  EXPECT_TRUE(qv_test::log_contains("[ui_requests] no user interface installed; dropped: page cache refresh"));
  // The dropped texts themselves (outside input) are not logged.
  EXPECT_FALSE(qv_test::log_contains("meeting soon"));
  EXPECT_FALSE(qv_test::log_contains("web.example"));
}

TEST_F(UiRequests, RequestsReachTheInstalledInterfaceUntilItIsRemoved) {
  auto installed = std::make_shared<recording_requests>();
  qv::install_ui_requests(installed);
  const auto current = qv::current_ui_requests();
  current->open_url("https://web.example/blocked");
  current->send_javascript("f();");
  EXPECT_TRUE(current->refresh_assistant_cache());
  EXPECT_EQ(installed->seen, (std::vector<std::string>{"open https://web.example/blocked", "script f();", "refresh"}));

  qv::install_ui_requests(nullptr);
  qv::current_ui_requests()->send_strict_focus_setting();
  EXPECT_EQ(installed->seen.size(), 3u);
  EXPECT_TRUE(qv_test::log_contains("dropped: strict focus setting"));
}

}  // namespace

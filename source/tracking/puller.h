// The receiving half of the service client: each operation asks the service
// for one thing and hands the answer on (settings, the user interface's event
// queue, FocusManager, self-update). Each catches the service-call failures
// of its own requests and logs them; other exceptions leave it. The daemon's
// pulling thread decides when each runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/time_point.h"

class config;

namespace qv {

// Codes of the service's message list.
inline constexpr int PULL_MESSAGE_ALERTS = 1;
inline constexpr int PULL_MESSAGE_CONFIG = 2;
inline constexpr int PULL_MESSAGE_UPDATE_CLIENT = 3;
inline constexpr int PULL_MESSAGE_UPDATE_CLIENT_BETA = 4;
inline constexpr int PULL_MESSAGE_BLOCK_LIST = 5;
inline constexpr int PULL_MESSAGE_NONE = 6;
inline constexpr int PULL_MESSAGE_FEED = 7;

// A signed-in pull pass refreshes the browser-support table once this much
// time has passed since the last refresh (six hours and one second).
inline constexpr qv::duration browser_support_refresh_after = 216'010'000'000;

class puller {
 public:
  explicit puller(config& settings);
  virtual ~puller();
  puller(const puller&) = delete;
  puller& operator=(const puller&) = delete;

  // The message codes and the user global state; each code's action in
  // order, until the daemon stops (stop_when_cleared).
  void pull_messages();
  // The daemon's running flag; it outlives the puller.
  void stop_when_cleared(const std::atomic<bool>& running) { running_ = &running; }
  // Applies the service's configuration; a pending strict-focus change wins.
  void pull_config();
  // Sends a pending strict-focus change; retried on transport failures, 5xx,
  // 408 and 429, dropped on any other refusal.
  void upload_strict_focus();
  void pull_alerts();
  // The local client_browser_support.json, else the service's copy; the
  // built-in table when the service fails.
  void update_browser_support();
  // The pulling thread's rule: update_browser_support when the last refresh
  // (browser_support_pulled_at) is at least browser_support_refresh_after
  // old, then stamp it. True when it ran.
  bool update_browser_support_when_due();
  void update_assistant_feed();
  void pull_and_queue_user_global_state();
  // Newer notifications as alerts or meetings; the first successful pull only
  // records the newest id.
  void pull_and_alert_unread_web_notifications();
  // The default idle-exempt list when the setting is empty (memory only).
  void update_idle_activity_list();

  std::uint64_t last_notification_id() const { return last_notification_id_; }

 private:
  void handle_message(int code);

  config* config_;
  const std::atomic<bool>* running_ = nullptr;
  std::uint64_t last_notification_id_ = 0;
};

}  // namespace qv

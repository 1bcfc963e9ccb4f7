// The troubleshooting window's customer-support text.
#include "ui/troubleshooting_support_text.h"

#include <exception>
#include <limits>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/version.h"
#include "ui/troubleshooting_secrets.h"
#include "ui/ui.h"

namespace qv {
namespace {

bool starts_code_point(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) count += starts_code_point(byte) ? 1 : 0;
  return count;
}

// `to` - `from`, held at the range's ends: a hand-set or corrupt time must
// not wrap into its opposite.
qv::duration span(qv::time_point from, qv::time_point to) {
  qv::duration difference = 0;
  if (__builtin_sub_overflow(to, from, &difference))
    difference = to > from ? std::numeric_limits<qv::duration>::max() : std::numeric_limits<qv::duration>::min();
  return difference;
}

// An unset time (and one read back from the file's "Invalid Time", a second
// before 1970) is a value of its own, not a failed conversion to log.
std::string time_text(qv::time_point at) {
  return at <= invalid_time() ? std::string("Invalid Time") : time_to_simple_string(at);
}

std::string since(qv::time_point at, qv::time_point now) {
  return time_text(at) + " (" + duration_to_string(span(at, now)) + ")";
}

}  // namespace

std::string account_key_hint(std::string_view account_key) {
  if (code_points(account_key) < 11) return "unset";
  std::size_t at = account_key.size();
  for (int kept = 0; kept < 5;) {
    --at;
    if (starts_code_point(account_key[at])) ++kept;
  }
  return std::string(account_key.substr(at));
}

std::string feature_channel_name(std::int32_t channel) {
  switch (channel) {
    case 1:
      return "beta";
    case 2:
      return "alpha";
    default:
      return "stable";
  }
}

std::string support_text(const config& cfg, const support_focus_facts& focus, qv::time_point now) {
  const std::string end = "\r\n";
  std::string text;
  text += "Current Status: " + cfg.status_message.get() + end;
  text += "Last Successful Send: " + since(cfg.last_successful_send.get(), now) + end;
  text += "Application Running Since: " + since(cfg.app_started_at.get(), now) + " current: " + time_text(now) + end;
  text += std::string("Application Information: ") + qv::version + " ev: " + time_text(cfg.daemon_started_at.get()) +
          " sc: " + time_text(cfg.last_scan_at.get()) + end;
  text += "Thread Information: " + std::string(" ps: ") + time_text(cfg.last_push_at.get()) +
          " pl: " + time_text(cfg.last_pull_at.get()) + end;
  text += "User Information: " + cfg.os_username.get() + "@" + cfg.computer_name.get() + " : " +
          account_key_hint(cfg.account_key.get()) + end;
  text += "Feature Channel: " + feature_channel_name(cfg.feature_channel.get()) + end;
  text += std::string("Focus Session Information: ") + (focus.session.state_type == 2 ? "(Enabled)" : "(Disabled)");
  if (focus.session.end_time)
    text +=
        " with " + std::to_string(focus.blocked_items) + " blocked items until: " + time_text(*focus.session.end_time);
  text += end;
  text += "Platform Version: " + cfg.platform_version.get() + end;
  const std::string url_source = cfg.url_source.get();
  text += "URL Source: " + (url_source.empty() ? std::string("no browser seen yet") : url_source) + end;
  return without_credentials(std::move(text), kept_credentials(cfg));
}

void ui::refresh_help_info() {
  if (++help_info_ticks <= 3) return;
  // Only the dialog shows the text, and opening it builds the text at once:
  // hidden, it waits, and the first tick it is seen builds again.
  if (!is_help_window_visible()) {
    help_info_ticks = 3;
    return;
  }
  build_help_info();
}

void ui::build_help_info() {
  std::string text;
  try {
    FocusManager& focus = FocusManager::instance();
    const support_focus_facts facts{focus.getSessionFacts(), focus.getBlockList().size()};
    text = support_text(*cfg, facts, qv::now());
  } catch (const std::exception& e) {
    text = "Error setting help info";
    debug_log::write(std::string("[ui:refresh_help_info] Caught std::exception: ") + e.what(), LOG_ERRORS);
  } catch (...) {
    text = "Error setting help info";
    debug_log::write("[ui:refresh_help_info] Caught unknown exception!", LOG_ERRORS);
  }
  set_help_info_text(text);
  help_info_ticks = 0;
}

}  // namespace qv

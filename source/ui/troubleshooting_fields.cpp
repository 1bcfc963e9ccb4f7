// Refreshing the troubleshooting window's fields on each tick.
#include "ui/troubleshooting_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "core/service_urls.h"
#include "core/windows/windows_system.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/troubleshooting_connection.h"
#include "ui/troubleshooting_secrets.h"
#include "ui/ui.h"

namespace qv {
namespace {

// Whole seconds, within what the field takes.
int whole_seconds(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(seconds);
}

constexpr int ticks_between_connection_tests = 10;

}  // namespace

bool is_client_process(std::string_view process_name) {
  return process_name == "quorvel" || process_name == "quorvel.exe" || process_name == "quorvel.app";
}

void ui::refresh_troubleshooting() {
  show_finished_troubleshooting_work();
  if (!is_help_window_visible()) return;
  const double idle = windows_system::get_idle_seconds();

  const log_level mask = cfg->debug_log_level.get();
  if (mask != shown_debug_log_level) {
    show_debug_log_level();
    debug_log_level_changed(static_cast<int>(mask));
    shown_debug_log_level = mask;
  }

  // Copies: the scanning thread keeps writing them.
  const std::string log_path = debug_log_file_path();
  const std::string os_username = cfg->os_username.get();
  const std::string computer_name = cfg->computer_name.get();
  const std::string process_name = cfg->current_process_name.get();
  const std::string file_version = cfg->current_file_version.get();
  const std::string window_title = cfg->current_window_title.get();
  const std::string extended_info = cfg->current_extended_info.get();
  const std::string outcome = cfg->url_grabber_outcome.get();
  const std::vector<std::string> credentials = kept_credentials(*cfg);
  const auto shown = [&](const std::string& text) { return without_credentials(text, credentials); };

  set_help_idle_time(whole_seconds(idle));
  const bool client_in_front = is_client_process(process_name);
  if (!client_in_front || refresh_all_fields) set_help_url_source(shown(outcome));
  const bool changed = window_title != shown_window_title || extended_info != shown_extended_info;
  if ((changed && !client_in_front) || refresh_all_fields) {
    set_help_debug_log_location(shown(log_path));
    set_help_os_username(shown(os_username));
    set_help_machine_name(shown(computer_name));
    set_help_application_name(shown(process_name));
    set_help_application_version(shown(file_version));
    set_help_window_title(shown(window_title));
    set_help_extended_info(shown(extended_info));
    shown_window_title = window_title;
    shown_extended_info = extended_info;
    refresh_all_fields = false;
  }

  if (++connection_test_ticks >= ticks_between_connection_tests) {
    connection_test_ticks = 0;
    // The result shows at a later tick; a test still under way is not
    // started again.
    const auto test = [request = connection_test_request::from_settings()](const std::atomic<bool>& cancelled) {
      return run_connection_test(request, cancelled);
    };
    if (!connection_test_.start(test))
      debug_log::write("[ui:refresh_troubleshooting] the last connection test is still under way", LOG_USER_INTERFACE);
  }
}

void ui::show_finished_troubleshooting_work() {
  if (std::optional<std::string> status = connection_test_.take_result()) set_help_ssl_status(*status);
  if (std::optional<bool> sent = debug_log_upload_.take_result())
    show_message_box(*sent ? debug_log_sent_text : debug_log_not_sent_text, "");
}

void ui::send_debug_log() {
  // The daemon stays while its pusher uploads, whatever happens to the
  // process-wide reference meanwhile.
  std::shared_ptr<windows_daemon> daemon = windows_daemon::instance();
  const bool started =
      debug_log_upload_.start([daemon](const std::atomic<bool>&) { return daemon->pusher().send_debug_log(); });
  if (!started) debug_log::write("[ui:send_debug_log] the last upload is still under way", LOG_USER_INTERFACE);
}

void ui::open_support_page(const std::string& support_text) {
  // The page address escapes the raw text itself.
  ux_open_url(quickhelp_url(support_text));
}

}  // namespace qv

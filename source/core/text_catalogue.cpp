// The client's user-facing texts by key, and filling in their arguments.
#include "core/text_catalogue.h"

#include <map>

#include "core/deployment.h"

namespace {

using catalogue = std::map<std::string, std::string, std::less<>>;

// Filled on the first lookup, once, whichever threads ask first; only read
// afterwards.
const catalogue& texts() {
  static const catalogue table = [] {
    const std::string marker(text_argument_marker);
    return catalogue{
        {"status_message_awaiting_activation", "Waiting for you to Activate"},
        {"status_message_activating", "Activating this computer..."},
        {"status_message_activation_registering", "Registering computer..."},
        {"status_message_activation_verifying", "Verifying this computer..."},
        {"status_message_activation_verifying_page", "Opening verification page..."},
        {"status_message_activation_verifying_wait", "Waiting for you to verify on the webpage..."},
        {"status_message_activation_verifying_success", "Verification successful!"},
        {"status_message_activation_incomplete",
         "This computer has not yet been activated.  Enter your activation information and click Activate."},
        {"status_message_activation_invalid_email", "Missing or bad email"},
        {"status_message_activation_invalid_password", "Missing or invalid password"},
        {"status_message_activation_cancelled", "Activation cancelled on website. Please try again."},
        {"status_message_activation_timeout", "Activation timed out. Please try again."},
        {"status_message_activation_finishing", "Activation successful! Finishing up..."},
        {"status_message_activation_finished", "Quorvel has been activated."},
        {"status_message_activation_success",
         "Activation Successful. Awaiting status update. This typically takes less than 3 minutes."},
        {"status_message_fatal_error", std::string("Fatal error encountered! Quorvel may need to be restarted or "
                                                   "re-installed. If this problem persists, go to ") +
                                           deployment::help_site},
        {"status_message_corrupt_config", "Error reading configuration - resetting to default"},
        {"status_message_update_successful", "Checking for updates successful. Finishing up..."},
        {"status_message_is_paused", "Quorvel is paused or not enabled due to a logging schedule."},
        {"status_message_was_paused", "Quorvel is now logging, status will update shortly."},
        {"status_message_disabled_by_admin", "Quorvel has been disabled by the account administrator."},
        {"status_message_sent_data_at", std::string("Successfully sent data at ") + marker},
        {"status_message_reactivating", "Reactivating this computer..."},
        {"status_message_reactivation_success", "Reactivation successful!"},
        {"status_error_contact_support", "Problem sending log data, please contact Quorvel Support."},
        {"status_error_servers_unavailable",
         "Servers unavailable - we'll be back shortly. None of your data will be lost."},
        {"status_error_internet_unavailable",
         "Unable to connect to the internet. No data will be lost, we'll try again in 3 to 30 min."},
        {"status_error_proxy_settings",
         std::string("Proxy Error! Check proxy settings (") + deployment::proxy_help_page + std::string(" for help)")},
        {"status_error_connection_timeout",
         "Connection timeout to the Quorvel servers. This could indicate a Proxy or Firewall configuration problem."},
        {"status_error_firewall_blocking",
         "Could not connect to the Quorvel servers. Your Firewall hardware or software is likely blocking Quorvel."},
        {"status_error_unable_to_resolve",
         std::string("Unable to resolve ") + deployment::web_host + std::string(". Potential DNS issue.")},
        {"status_error_invalid_response", "Invalid response while communicating with the Quorvel server."},
        {"status_error_unhandled_error", "Problem with network, please contact Quorvel Support."},
        {"status_error_invalid_qvcode", std::string("Server reporting: ") + marker},
        // Not a text of the service's catalogue: the client's own, for a disk
        // that refuses the activity file.
        {"status_error_activity_file_not_written",
         "Unable to save activity data on this computer. Check that the disk is not full. Quorvel keeps the data and "
         "tries again."},
        // The client's own too: a damaged configuration file is kept.
        {"status_message_corrupt_config_kept",
         "Error reading configuration - resetting to default. The damaged file was kept as quorveld.json.damaged."},
        {"menu_item_help", "Help..."},
        {"menu_item_dashboard", "Go to Dashboard..."},
        {"menu_item_reports", "Reports"},
        {"menu_item_report_activities", "Activities"},
        {"menu_item_report_categories", "Categories"},
        {"menu_item_report_productivity", "Productivity"},
        {"menu_item_report_highlights", "Highlights"},
        {"menu_item_report_organization", "Your Organization"},
        {"menu_item_goals_and_alerts", "Goals & Alerts..."},
        {"menu_item_focus", "Start Vantorel"},
        {"menu_item_focus_15", "For 15 minutes"},
        {"menu_item_focus_30", "For 30 minutes"},
        {"menu_item_focus_60", "For 1 hour"},
        {"menu_item_focus_120", "For 2 hours"},
        {"menu_item_focus_tomorrow", "Until tomorrow"},
        {"menu_item_focus_custom", "Custom..."},
        {"menu_item_preferences", "Preferences"},
        {"menu_item_preferences_account_settings", "Account & billing settings..."},
        {"menu_item_preferences_privacy_settings", "Privacy & schedule settings..."},
        {"menu_item_preferences_proxy_settings", "Proxy settings for this device"},
        {"menu_item_preferences_sign_out", "Sign out this device"},
        {"menu_item_focus_time", "Start Vantorel..."},
        {"menu_item_focused_mode", "Focused Mode"},
        {"menu_item_focused_minutes_left", std::string("Focused for ") + marker + std::string(" minutes")},
        {"menu_item_pause", "Pause"},
        {"menu_item_pause_15", "Pause for 15 minutes"},
        {"menu_item_pause_60", "Pause for 1 hour"},
        {"menu_item_pause_tomorrow", "Pause until tomorrow"},
        {"menu_item_pause_info_minutes_left", std::string("Paused for ") + marker + std::string(" minutes")},
        {"menu_item_pause_info_tomorrow", "Paused until midnight"},
        {"menu_item_unpause", "Unpause"},
        {"menu_item_startup", "Start at Login"},
        {"menu_item_updates", "Check for Updates..."},
        {"menu_item_quit", "Quit Quorvel"},
        {"menu_item_enterprise_logging_on", "Activity Logging: On"},
        {"menu_item_enterprise_logging_off", "Activity Logging: Off"},
        {"menu_item_enterprise_logging_paused", "Activity Logging: Paused"},
        {"menu_item_enterprise_start_reporting", "Start Quorvel..."},
        {"menu_item_enterprise_stop_reporting", "Stop Quorvel..."},
        {"menu_item_enterprise_personal_reports", "Turn On Personal Reports..."},
        {"menu_item_enterprise_learn_more", "Learn More..."},
        {"menu_item_enterprise_feedback", "Feedback..."},
        {"download_extension_title", "Quorvel Browser Extension"},
        {"download_extension_promt",
         "A Quorvel browser extension is needed to collect website information from your browser.  Click OK to "
         "download now."},
        {"vantorel_alert_started_for", std::string("Focus session started for ") + marker + std::string(" minutes.")},
        {"vantorel_alert_until_midnight", "Focus session started until midnight."},
        {"vantorel_alert_error_paused", "Focus not started because Quorvel is paused."},
        {"vantorel_window_focus_for", "Focus for"},
        {"vantorel_window_minutes", "minutes"},
        {"vantorel_window_description", "to configure your blocking settings."},
        {"vantorel_window_description_link", "Click here"},
        {"alert_message_pause_ended", "Quorvel is now unpaused."},
        {"alert_message_update_needs_admin",
         "A Quorvel update is available, but this copy was installed for all users and needs an administrator to "
         "update it. Please ask your IT team to install the latest version."},
    };
  }();
  return table;
}

}  // namespace

std::string get_text_for_key(std::string_view key) {
  const auto& table = texts();
  auto it = table.find(key);
  return it == table.end() ? std::string(key) : it->second;
}

std::string format_text_for_key(std::string_view key, std::string_view first, std::string_view second,
                                std::string_view third) {
  const std::string text = get_text_for_key(key);
  const std::string_view marker = text_argument_marker;
  std::string result;
  std::size_t place = text.find(marker);
  if (place == std::string::npos) return result;
  const std::string_view arguments[] = {first, second, third};
  std::size_t from = 0;
  for (std::size_t i = 0; i < 3 && place != std::string::npos; ++i) {
    result.append(text, from, place - from);
    result.append(arguments[i]);
    from = place + marker.size();
    place = i < 2 ? text.find(marker, from) : std::string::npos;
  }
  result.append(text, from);
  return result;
}

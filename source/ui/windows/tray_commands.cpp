// The tray menu's commands by item id (the shell's switch).
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/deployment.h"
#include "core/service_urls.h"
#include "ui/commands.h"
#include "ui/tray_menu.h"
#include "ui/windows/windows_ui.h"

namespace qv {

void windows_ui::on_menu_command(WORD id) {
  // Pause, focus sessions, timers, Strict Focus and quitting are the
  // interface's own; the rest the shell carries out.
  if (on_tray_command(id)) return;
  switch (id) {
    case tray_command::go_to_dashboard:
      record_menu_selected(menu_item::go_to_dashboard, menu_option::none);
      ux_open_url(dashboard_url());
      break;
    case tray_command::help_center:
      record_menu_selected(menu_item::help_center, menu_option::none);
      ux_open_url(deployment::help_site);
      break;
    case tray_command::check_for_updates:
      record_menu_selected(menu_item::check_for_updates, menu_option::none);
      cfg->update_check_requested.set(true);  // the next step checks
      break;
    case tray_command::refresh_assistant:
      record_menu_selected(menu_item::refresh_assistant, menu_option::none);
      start_page_refresh(true);  // a later step tells how it went
      break;
    case tray_command::open_troubleshooting:
      record_menu_selected(menu_item::open_troubleshooting, menu_option::none);
      open_help_info();
      break;
    case tray_command::log_out:
      // Asked once: a refusal (Strict Focus) leaves the keys, and is not
      // repeated; the keys are the client's own state, no question to the
      // service.
      on_sign_out();
      if (!cfg->is_authenticated()) show_setup_window();
      break;
    case tray_command::log_in:
      show_setup_window();
      break;
    case tray_command::open_assistant:
      record_menu_selected(menu_item::open_assistant, menu_option::none);
      show_assistant_window();
      break;
    default:
      break;
  }
}

}  // namespace qv

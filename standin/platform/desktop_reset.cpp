#include "platform/detail/resets.h"
#include "platform/driver.h"

namespace platform::driver {

void reset_desktop() {
  close_all_handles();
  set_sleep_hook(nullptr);
  detail::reset_com();
  detail::reset_process_table();
  detail::reset_version_info();
  detail::reset_process_creation();
  detail::reset_web_view();  // before the windows: it releases what the program's handlers hold
  detail::reset_windows();
  detail::reset_session();
  detail::reset_token();
  detail::reset_input();
  detail::reset_wmi();
  detail::reset_crash_reporter();
  detail::reset_accessibility();
  detail::reset_dde();
  detail::reset_code_pages();
  detail::reset_window_classes();
  detail::reset_icons();
  detail::reset_menus();
  detail::reset_message_boxes();
  detail::reset_shell_execute();
  detail::reset_sounds();
  detail::reset_tray();
  detail::reset_taskbar();
  detail::reset_taskbar_list();
  detail::reset_power_notifications();
  detail::reset_message_filter();
  detail::reset_program_setup();
  detail::reset_monitors();
  detail::reset_gdi();
  detail::reset_modules();
  detail::reset_cursors();
  detail::reset_clipboard();
  detail::reset_global_memory();
}

}  // namespace platform::driver

// Each area of the stand-in that keeps desktop state forgets it here; the
// driver's reset_desktop calls them all.
#pragma once

namespace platform::detail {

void reset_com();  // process security; the calling thread's apartment
void reset_process_table();
void reset_version_info();
void reset_process_creation();
void reset_windows();  // windows, foreground, messages
void reset_session();  // user, computer, sessions, idle input
void reset_token();
void reset_input();  // layout overrides, sent input, address bars
void reset_wmi();    // WMI classes other than Win32_Process
void reset_crash_reporter();
void reset_accessibility();   // trees and recorded changes
void reset_dde();             // servers, requests, client objects
void reset_code_pages();      // the ANSI code page back to UTF-8
void reset_window_classes();  // the program's classes (the system's stay)
void reset_icons();
void reset_menus();  // menus, queued choices, the handler, shown menus
void reset_message_boxes();
void reset_shell_execute();
void reset_sounds();
void reset_tray();          // icons and balloons
void reset_taskbar();       // running again, its window forgotten
void reset_taskbar_list();  // progress and calls
void reset_power_notifications();
void reset_message_filter();  // the process's
void reset_program_setup();   // DPI awareness, common controls
void reset_web_view();        // views, deliveries, environments, the engine (the fake again)
void reset_monitors();        // one 96-DPI monitor
void reset_gdi();             // brushes, fonts, device contexts, invalidations
void reset_modules();         // the system's libraries and build, window attributes
void reset_cursors();         // none shown
void reset_clipboard();       // empty, open for nobody, owned by nobody
void reset_global_memory();   // no blocks, no misuses (after the clipboard)

}  // namespace platform::detail

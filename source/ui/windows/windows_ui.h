// The Windows shell: the process's user-interface object behind qv::ui's
// virtual operations. It owns the hidden assistant window (dialog resource
// 124), which owns the tray icon, receives the tray menu's commands, the
// shell's and the system's broadcasts and the program's own messages, and
// whose taskbar button shows a running focus session's progress; and it runs
// the main thread's message loop.
//
// The pieces: windows_ui.cpp (set-up, quitting, the window's life),
// message_loop.cpp, assistant_window.cpp (the two window procedures),
// tray_commands.cpp (the menu's commands), tray_menu_builder.cpp (the menu
// and the toggle click), shell_services.cpp and taskbar_progress.cpp (boxes,
// addresses, folders, the tray's state, alerts, sounds, the update offer),
// troubleshooting_dialog.cpp and troubleshooting_dialog_fields.cpp (the
// troubleshooting dialog), pending_slots.cpp (the web view's operations,
// which the shell does not have yet).
#pragma once

#include <cstdint>
#include <string>

#include "core/windows/com_ptr.h"
#include "platform/windows.h"
#include "ui/ui.h"
#include "ui/windows/link_handoff.h"
#include "ui/windows/windows_system_tray.h"

namespace qv {

class windows_ui : public ui {
 public:
  // The assistant window's own messages and timers.
  static constexpr UINT WM_SHOW_LOAD_ERROR = WM_APP + 100;
  static constexpr UINT WM_WEBVIEW2_SETUP_DONE = WM_APP + 101;
  static constexpr UINT WM_TRAY_NOTIFY = windows_system_tray::notify_message;
  static constexpr UINT_PTR TIMER_TASKBAR_PROGRESS = 1;  // 50 ms
  static constexpr UINT_PTR TIMER_TRAY_RETRY = 2;        // 4000 ms
  static constexpr UINT_PTR TIMER_RESIZE_ACK = 3;        // 120 ms

  windows_ui();
  ~windows_ui() override;

  // Virtual operations of qv::ui, in slot order.
  void send_javascript_to_assistant_webview(const std::string& script) override;
  void install_key_injection_script() override;
  void show_assistant_window() override;
  void show_setup_window() override;
  void hide_assistant_window() override;
  bool is_assistant_window_visible() override;
  void set_assistant_always_on_top(bool on_top) override;
  void set_assistant_height(int css_pixels) override;
  void set_assistant_width(int css_pixels) override;
  void set_assistant_dark_mode(bool dark) override;
  void reload_assistant_window() override;
  void InitInstance() override;
  int run_message_loop() override;
  void before_assistant_cache_reset() override {}
  void after_assistant_cache_reset() override {}
  void ux_open_url(const std::string& url) override;
  void show_message_box(const std::string& text, const std::string& caption) override;
  bool show_confirm_box(const std::string& text, const std::string& caption) override;
  void open_help_info() override;
  void quit() override;
  void reserved_operation() override {}
  void on_activated() override {}
  void join_meeting(const std::string& /*expires_at*/, const std::string& /*meeting_url*/) override {}
  void set_tray_icon_state(int state) override;
  int get_tray_icon_state() override { return tray_state; }
  void ux_display_alert_message(const std::string& text) override;
  void play_sound(const std::string& file_name) override;
  void set_help_info_text(const std::string& text) override;
  void open_in_file_browser(const std::string& folder) override;
  void show_update_check_result(bool update_available) override;
  bool is_help_window_visible() override;
  void debug_log_level_changed(int /*mask*/) override {}
  void set_help_debug_log_location(const std::string& text) override;
  void set_help_idle_time(int seconds) override;
  void set_help_os_username(const std::string& text) override;
  void set_help_machine_name(const std::string& text) override;
  void set_help_application_name(const std::string& text) override;
  void set_help_application_version(const std::string& text) override;
  void set_help_window_title(const std::string& text) override;
  void set_help_extended_info(const std::string& text) override;
  void set_help_url_source(const std::string& text) override;
  void set_help_ssl_status(const std::string& text) override;
  bool is_log_errors_checked() override;
  bool is_log_warnings_checked() override;
  bool is_log_scan_information_checked() override;
  bool is_log_debug_statements_checked() override;
  bool is_log_cdtor_checked() override;
  bool is_log_user_interface_checked() override;
  bool is_log_network_checked() override;
  bool is_log_service_checked() override;
  bool is_log_url_capturing_checked() override;
  bool is_log_user_1_checked() override;
  bool is_log_user_2_checked() override;
  bool is_log_user_3_checked() override;
  bool is_log_user_4_checked() override;
  void set_log_errors_checked(bool checked) override;
  void set_log_warnings_checked(bool checked) override;
  void set_log_scan_information_checked(bool checked) override;
  void set_log_debug_statements_checked(bool checked) override;
  void set_log_cdtor_checked(bool checked) override;
  void set_log_user_interface_checked(bool checked) override;
  void set_log_network_checked(bool checked) override;
  void set_log_service_checked(bool checked) override;
  void set_log_url_capturing_checked(bool checked) override;
  void set_log_user_1_checked(bool checked) override;
  void set_log_user_2_checked(bool checked) override;
  void set_log_user_3_checked(bool checked) override;
  void set_log_user_4_checked(bool checked) override;

  // A click on an alert balloon: the assistant opens at the next step.
  void on_balloon_click();

  // The assistant window: its dialog procedure, and the window procedure it
  // hands every message to. Neither lets an exception out.
  static INT_PTR CALLBACK assistant_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT assistant(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Makes the assistant window from its dialog resource; its WM_INITDIALOG
  // stores it in _hwnd_assistant. Null when that failed.
  HWND create_assistant_window();
  // The assistant window exists and is this object's.
  bool has_assistant_window() const;

  // The tray menu (tray_menu_builder.cpp): built anew for each opening, from
  // the menu model; the caller owns what build_tray_menu returns.
  HMENU build_tray_menu();
  void show_tray_menu(HWND window);
  // The toggle: shows or hides the assistant, or restores it when minimised.
  void on_tray_click(HWND window);
  // A menu command by its id (the low word of WM_COMMAND's wparam).
  void on_menu_command(WORD id);

  // ---- The troubleshooting dialog (troubleshooting_dialog*.cpp)
  // Makes the dialog from its resource (once), or shows it again: topmost,
  // in front, its boxes set from debug_log_level. False when it could not
  // be made.
  bool create_dialog_help();
  // Its dialog procedure (lets no exception out), and the handler it hands
  // every message to.
  static INT_PTR CALLBACK help_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR help(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // ---- end of the troubleshooting dialog

  // What the web view will do; until then each logs that it has nothing.
  void start_webview2(HWND window);
  void ping_webview();
  void show_load_error_page();
  void reset_webview_state();
  void mark_initialized_without_page(const std::string& reason);

  // Members in order.
  bool minimized = false;
  bool tray_hover_in_use = false;
  bool tray_hover_valid = false;
  bool tray_button_down = false;
  HINSTANCE hInstance = nullptr;
  HWND hwnd_current = nullptr;
  HWND _hwnd_help = nullptr;
  HWND _hwnd_assistant = nullptr;
  windows_system_tray tray;
  std::string help_info_text;
  bool running = false;
  UINT taskbar_created_message = 0;
  UINT_PTR tray_retry_timer = 0;
  UINT taskbar_button_created_message = 0;
  com_ptr<ITaskbarList3> taskbar_list;
  UINT_PTR progress_timer = 0;
  std::int32_t progress_elapsed = 0;
  std::int32_t progress_total = 0;
  int tray_state = 0;
  bool initialized_once = false;

 private:
  LRESULT on_init_dialog(HWND window);
  void on_destroy(HWND window);
  void on_timer(HWND window, UINT_PTR id);
  void on_tray_notify(HWND window, UINT event);
  void on_power_setting(LPARAM lparam);
  void on_taskbar_created(HWND window);
  void on_taskbar_button_created();
  // Adds the tray icon with the picture of the tray state.
  bool add_tray_icon();
  void add_tray_icon_or_retry(HWND window);
  // The tray icon's resource for a tray state.
  static int icon_for_state(int state);
  // The assistant window is the one the user works in now.
  bool assistant_in_use();

  // The taskbar button's progress (taskbar_progress.cpp).
  void start_taskbar_progress();
  void advance_taskbar_progress(HWND window);

  // ---- The troubleshooting dialog (troubleshooting_dialog*.cpp)
  void on_help_command(HWND window, WORD id, WORD code);
  void copy_help_info_to_clipboard(HWND window);
  // A control's text from UTF-8; nothing without a dialog.
  void set_help_text(HWND dialog, int id, const std::string& text);
  bool is_help_box_checked(int id);
  void set_help_box_checked(int id, bool checked);
  // Destroys a dialog of this thread, so that it never reaches this object
  // once it is gone.
  void close_help_dialog();
  // ---- end of the troubleshooting dialog

  link_handoff_reader link_handoff_;
  HPOWERNOTIFY display_notification_ = nullptr;
  bool apartment_entered_ = false;
  DWORD apartment_thread_ = 0;
};

}  // namespace qv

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
// troubleshooting dialog); the assistant's web view, size and set-up panel
// in the files named at their block below.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "core/time_point.h"
#include "core/windows/com_ptr.h"
#include "platform/webview2.h"
#include "platform/windows.h"
#include "ui/assistant_bridge.h"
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
  void end_background_work() override;
  void show_finished_shell_work() override;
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

  // ---- The assistant: its web view (assistant_host.cpp, assistant_scripts.cpp,
  // assistant_navigation.cpp), its size and colours (assistant_size.cpp,
  // assistant_colors.cpp), the runtime's set-up panel (setup_panel.cpp,
  // setup_panel_drawing.cpp, bootstrapper.cpp) and the threads they start.
  void start_webview2(HWND window);
  void navigate_to_cached_assistant();
  void ping_webview();
  void show_load_error_page();
  void reset_webview_state();
  void mark_initialized_without_page(const std::string& reason);
  void fit_webview_bounds(HWND window);
  void update_rasterization_scale();
  void place_assistant_window();
  void resize_assistant_css(int width, int height);
  void apply_assistant_window_size(int client_width, int client_height);
  void commit_pending_size(int generation);
  // The page's "resize_frame_ready", in device pixels.
  void on_resize_acknowledged(int width, int height);
  void apply_dark_mode_colors();
  void set_setup_panel_state(int state, const std::string& detail, bool bring_forward);
  void update_setup_panel();
  void prompt_for_runtime(bool forced);
  void run_bootstrapper();
  void on_webview2_setup_done(bool success, DWORD code);
  void render_setup_panel();
  void layout_setup_panel();
  // The panel's share of the window procedure; false: not the panel's.
  bool on_setup_panel_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result);
  void delete_setup_panel_resources();
  void paint_setup_panel_background(HWND window, HDC dc);
  bool color_setup_panel_static(HDC dc, HWND control, INT_PTR& result);
  bool on_setup_panel_command(HWND window, WORD id, WORD code, INT_PTR& result);
  // The runtime's installer beside the executable.
  static std::string bootstrapper_path();
  // A page refresh: the service's copy when signed in, the built-in page
  // otherwise (which cannot fail); a success queues the reload.
  bool refresh_assistant_cache();
  // The same on a worker (the tray's "Refresh Assistant", a failed ping);
  // a later step shows the error page when it failed. One at a time: while
  // one runs, asking again starts none (its result still shows).
  void start_page_refresh(bool from_tray);
  // The runtime's version, logged; empty when there is no runtime.
  static std::string probe_web_view_runtime();
  void on_controller_created(HWND window, HRESULT result, ICoreWebView2Controller* controller);
  // The handlers of the web view's events; the navigation guard first.
  void subscribe_to_page_events();
  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  // Runs a script in the cached page's document, none other; false when it
  // was not issued.
  bool run_in_page(const std::string& script, ICoreWebView2ExecuteScriptCompletedHandler* handler);
  // Waits for the threads the assistant started (the first-show refresh,
  // the bootstrapper's wait).
  void join_assistant_threads();

  // Members in order.
  bool minimized = false;
  bool tray_hover_in_use = false;
  bool tray_hover_valid = false;
  bool tray_button_down = false;
  bool tray_double_click = false;  // the button up that ends a double click is no click of its own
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

  // ---- The assistant's members.
  com_ptr<ICoreWebView2Controller> webview_controller;
  com_ptr<ICoreWebView2Controller3> webview_controller3;
  com_ptr<ICoreWebView2> webViewWindow;
  bool webview_ready = false;
  bool reload_on_first_show = true;
  std::wstring key_script_id;
  bool key_script_registering = false;
  bool navigate_when_registered = false;
  bool environment_pending = false;
  // Counts page-data registrations: only the newest one's completion counts.
  int key_script_generation = 0;
  // NavigateToString's error pages on their way (their data: addresses pass).
  int error_pages_pending = 0;
  // Navigations the host cancelled: their completions are not the page's.
  std::set<std::uint64_t> cancelled_navigations;
  std::int32_t assistant_height = 0;
  std::int32_t assistant_width = 0;
  UINT_PTR resize_timer = 0;
  std::int32_t resize_generation = 0;
  bool resize_pending = false;
  std::int32_t pending_x = 0;
  std::int32_t pending_y = 0;
  std::int32_t pending_width = 0;
  std::int32_t pending_height = 0;
  std::int32_t pending_client_width = 0;
  std::int32_t pending_client_height = 0;
  HBRUSH dialog_brush = nullptr;
  bool dark_mode = false;
  std::int32_t setup_state = 0;
  std::string setup_detail;
  HFONT panel_title_font = nullptr;
  HFONT panel_body_font = nullptr;
  HFONT panel_link_font = nullptr;
  std::uint32_t panel_font_dpi = 0;
  HBRUSH panel_content_brush = nullptr;
  HBRUSH panel_footer_brush = nullptr;
  HICON panel_icon = nullptr;
  std::int32_t panel_footer_top = 0;
  qv::time_point last_runtime_prompt = 0;  // invalid_time(): not yet
  bool installer_running = false;
  std::thread first_show_refresh_thread;
  std::thread bootstrapper_thread;
  // The page refreshes of the tray and the ping, and the installer's
  // download once the user agreed: off the interface thread, ended with
  // the assistant's threads.
  interface_task<bool> page_refresh{"[windows_ui] page refresh"};
  bool page_refresh_for_tray = false;
  interface_task<bool> update_install{"[windows_ui] update"};
  // The page's web messages; its page tasks end before this object does.
  std::unique_ptr<Quorvel::UI::Assistant> bridge;
  // Handlers the web view calls later hold a weak reference: one that comes
  // after this object went does nothing.
  std::shared_ptr<windows_ui*> assistant_life = std::make_shared<windows_ui*>(this);
  // dwmapi's DwmSetWindowAttribute, looked up once.
  bool dwm_looked_up_ = false;
  void* dwm_set_window_attribute_ = nullptr;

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

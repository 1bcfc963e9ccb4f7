// The assistant window's dialog procedure, its creation, timers and tray icon.
#include <exception>
#include <string>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "tracking/display_state.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

constexpr char tray_tooltip[] = "Quorvel";

}  // namespace

INT_PTR CALLBACK windows_ui::assistant_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Nothing may leave a procedure the system called: what throws is logged
  // and the message counts as handled by nobody.
  try {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, GWLP_USERDATA, lparam);
    auto* self = reinterpret_cast<windows_ui*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return 0;  // before WM_INITDIALOG
    if (message == WM_COMMAND) self->on_menu_command(LOWORD(wparam));
    return self->assistant(window, message, wparam, lparam);
  } catch (const std::exception& e) {
    debug_log::write("[windows_ui::assistant_dialog_proc] message " + std::to_string(message) + " failed: " + e.what(),
                     LOG_ERRORS);
  } catch (...) {
    debug_log::write("[windows_ui::assistant_dialog_proc] message " + std::to_string(message) + " failed", LOG_ERRORS);
  }
  return 0;
}

LRESULT windows_ui::assistant(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (debug_log::enabled(LOG_USER_INTERFACE))
    log_ui("[windows_ui::assistant]message = " + std::to_string(message) +
           "  wmId = " + std::to_string(LOWORD(wparam)) + "  wmEvent = " + std::to_string(HIWORD(wparam)));
  // Registered messages are never 0, the number of WM_NULL.
  if (taskbar_created_message != 0 && message == taskbar_created_message) {
    on_taskbar_created(window);
    return 0;
  }
  if (taskbar_button_created_message != 0 && message == taskbar_button_created_message) {
    on_taskbar_button_created();
    return 0;
  }
  INT_PTR panel_result = 0;
  if (on_setup_panel_message(window, message, wparam, lparam, panel_result)) return panel_result;
  switch (message) {
    case WM_INITDIALOG:
      return on_init_dialog(window);
    case WM_DESTROY:
      on_destroy(window);
      return TRUE;
    case WM_ACTIVATE:
      log_ui("[windows_ui:assistant]WM_ACTIVATE");
      // The low word is the activation; the high word only says minimised.
      hwnd_current = LOWORD(wparam) != WA_INACTIVE ? window : nullptr;
      return 0;
    case WM_CLOSE:
      log_ui("[windows_ui:assistant]WM_CLOSE");
      ShowWindow(window, SW_HIDE);
      if (hwnd_current == window) hwnd_current = nullptr;
      return TRUE;
    case WM_SYSCOMMAND:
      log_ui("[windows_ui:assistant]WM_SYSCOMMAND");
      // The system uses the low four bits itself.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
        case SC_CLOSE:
          minimized = (wparam & 0xFFF0) == SC_MINIMIZE;
          ui::send_javascript("QVX.client.handleInvisible();");
          break;
        case SC_RESTORE:
          ping_webview();
          ui::send_javascript("QVX.client.handleVisible();");
          minimized = false;
          break;
        default:
          break;
      }
      return 0;  // the system then minimises, closes or restores
    case WM_TIMER:
      on_timer(window, wparam);
      return 0;
    case WM_POWERBROADCAST:
      if (wparam == PBT_POWERSETTINGCHANGE) on_power_setting(lparam);
      return 0;
    case WM_QUERYENDSESSION:
      log_ui("[windows_ui:assistant]WM_QUERYENDSESSION");
      return 0;  // the dialog manager's answer: the session may end
    case WM_ENDSESSION:
      log_ui("[windows_ui:assistant]WM_ENDSESSION");
      // The process may be ended as soon as this returns.
      if (wparam) on_session_end();
      return 0;
    case WM_DPICHANGED:
      log_ui("[windows_ui:assistant]WM_DPICHANGED");
      if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        fit_webview_bounds(window);
        update_rasterization_scale();
      } else {
        place_assistant_window();
      }
      return TRUE;
    case WM_SHOW_LOAD_ERROR:
      show_load_error_page();
      return 0;
    case WM_WEBVIEW2_SETUP_DONE:
      on_webview2_setup_done(wparam != 0, static_cast<DWORD>(lparam));
      return 0;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<LRESULT>(dialog_brush);
    case WM_TRAY_NOTIFY:
      on_tray_notify(window, LOWORD(lparam));
      return 0;
    default:
      // WM_COMMAND was routed by the dialog procedure.
      return 0;
  }
}

LRESULT windows_ui::on_init_dialog(HWND window) {
  log_ui("[windows_ui:assistant]WM_INITDIALOG");
  _hwnd_assistant = window;
  SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_CLIPCHILDREN);
  taskbar_created_message = RegisterWindowMessageW(L"TaskbarCreated");
  taskbar_button_created_message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  // An elevated client hears the shell's broadcasts only through its filter.
  ChangeWindowMessageFilter(taskbar_created_message, MSGFLT_ADD);
  ChangeWindowMessageFilter(taskbar_button_created_message, MSGFLT_ADD);
  log_ui("[windows_system_tray::create] create");
  tray.attach(hInstance, window);
  add_tray_icon_or_retry(window);
  SetActiveWindow(window);
  log_ui("[windows_ui]ASSISTANT: init assistant dialog");
  // Shared icons: the module keeps them, nothing destroys them.
  const auto icon = reinterpret_cast<LPARAM>(
      LoadImageW(hInstance, MAKEINTRESOURCEW(resource::icon_active), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
  SendMessageW(window, WM_SETICON, ICON_BIG, icon);
  SendMessageW(window, WM_SETICON, ICON_SMALL, icon);
  // The scanner records nothing while the display is off.
  if (!display_notification_)
    display_notification_ =
        RegisterPowerSettingNotification(window, &GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_WINDOW_HANDLE);
  apply_dark_mode_colors();
  start_webview2(window);
  // A state set while there was no window shows now.
  if (setup_state != 0) set_setup_panel_state(setup_state, setup_detail, false);
  return TRUE;
}

void windows_ui::on_destroy(HWND window) {
  log_ui("[windows_ui:assistant]WM_DESTROY");
  if (tray_retry_timer) KillTimer(window, tray_retry_timer);
  if (progress_timer) KillTimer(window, progress_timer);
  if (resize_timer) KillTimer(window, resize_timer);
  tray_retry_timer = 0;
  progress_timer = 0;
  resize_timer = 0;
  resize_pending = false;
  taskbar_list.reset();
  delete_setup_panel_resources();
  if (display_notification_) UnregisterPowerSettingNotification(display_notification_);
  display_notification_ = nullptr;
  // The icon's notifications went to this window: a new window adds its own.
  tray.remove_icon();
  reset_webview_state();
}

bool windows_ui::add_tray_icon() {
  if (!tray.add_icon(tray_tooltip)) return false;
  // A new icon shows the ordinary picture; the state may want another.
  const int wanted = icon_for_state(tray_state);
  if (wanted != tray.current_icon) tray.set_icon(wanted);
  return true;
}

void windows_ui::add_tray_icon_or_retry(HWND window) {
  if (!add_tray_icon()) tray_retry_timer = SetTimer(window, TIMER_TRAY_RETRY, 4000, nullptr);
}

void windows_ui::on_timer(HWND window, UINT_PTR id) {
  switch (id) {
    case TIMER_TASKBAR_PROGRESS:
      if (progress_timer) advance_taskbar_progress(window);
      break;
    case TIMER_TRAY_RETRY:
      if (tray.installed || add_tray_icon()) {
        KillTimer(window, TIMER_TRAY_RETRY);
        tray_retry_timer = 0;
      }
      break;
    case TIMER_RESIZE_ACK:
      log_ui("[windows_ui:assistant] resize ack timed out, committing pending size");
      if (resize_pending)
        commit_pending_size(resize_generation);
      else
        KillTimer(window, TIMER_RESIZE_ACK);
      break;
    default:
      break;
  }
}

void windows_ui::on_taskbar_created(HWND window) {
  log_ui("[windows_ui::assistant] taskbar restarted");
  // The old icon went with the old taskbar.
  tray.installed = FALSE;
  add_tray_icon_or_retry(window);
}

void windows_ui::on_taskbar_button_created() {
  if (taskbar_list) return;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              taskbar_list.put_void())))
    return;
  if (FAILED(taskbar_list->HrInit())) taskbar_list.reset();
}

bool windows_ui::assistant_in_use() {
  return is_assistant_window_visible() && !IsIconic(_hwnd_assistant) &&
         GetAncestor(GetForegroundWindow(), GA_ROOTOWNER) == _hwnd_assistant;
}

void windows_ui::on_tray_notify(HWND window, UINT event) {
  switch (event) {
    case WM_MOUSEMOVE:
      // Measured here: a click makes the taskbar the foreground window.
      if (!tray_button_down) {
        tray_hover_in_use = assistant_in_use();
        tray_hover_valid = true;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      tray_button_down = true;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      // The first click of the pair has acted; the pair is one request.
      tray_button_down = true;
      tray_double_click = true;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      tray_button_down = false;
      if (std::exchange(tray_double_click, false)) break;
      if ((event == WM_LBUTTONUP) == cfg->primary_click_opens_menu.get())
        show_tray_menu(window);
      else
        on_tray_click(window);
      break;
    case NIN_BALLOONUSERCLICK:
      if (minimized)
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      else
        on_balloon_click();
      break;
    default:
      break;
  }
}

void windows_ui::on_balloon_click() {
  ui_event event;
  event.type = UI_EVENT_OPEN_ASSISTANT;
  queue_event(event);
}

void windows_ui::on_power_setting(LPARAM lparam) {
  display_off = false;
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
  if (!setting || setting->DataLength < 1) return;
  switch (setting->Data[0]) {
    case 0:
      debug_log::write("Display is powering off.", LOG_DEBUG_STATEMENTS);
      display_off = true;
      break;
    case 1:
      debug_log::write("Display is turning on.", LOG_DEBUG_STATEMENTS);
      break;
    default:
      break;
  }
}

}  // namespace qv

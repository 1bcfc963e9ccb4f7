// The set-up panel of the assistant window while there is no web view: the
// runtime prompt (at most once a day unless the user asks), the states and
// the panel's share of the window's messages.
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/service_urls.h"
#include "core/time_point.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

constexpr qv::duration one_day = 864'000'000'000;
constexpr char runtime_download_page[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

}  // namespace

void windows_ui::prompt_for_runtime(bool forced) {
  const qv::time_point now = qv::now();
  if (!forced && last_runtime_prompt != invalid_time() && now - last_runtime_prompt < one_day) {
    log_ui(
        "[windows_ui]WEBVIEW2: runtime missing; prompt already shown in the last day of this session, not repeating");
    mark_initialized_without_page("WebView2 runtime unavailable");
    return;
  }
  last_runtime_prompt = now;
  int state = 2;
  if (installer_running)
    state = 3;
  else if (filesystem::is_regular_file(bootstrapper_path()))
    state = 1;
  set_setup_panel_state(state, "", true);
  mark_initialized_without_page("WebView2 runtime unavailable");
}

void windows_ui::set_setup_panel_state(int state, const std::string& detail, bool bring_forward) {
  setup_state = state;
  setup_detail = detail;
  if (!has_assistant_window()) return;  // WM_INITDIALOG of the next window shows it
  const HWND window = _hwnd_assistant;
  const bool was_visible = IsWindowVisible(window);
  if (webview_controller) webview_controller->put_IsVisible(FALSE);
  render_setup_panel();
  if (!was_visible) place_assistant_window();
  if (!has_assistant_window()) return;
  resize_assistant_css(460, 300);
  layout_setup_panel();
  if (bring_forward) {
    SetWindowPos(window, cfg && cfg->assistant_always_on_top.get() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetActiveWindow(window);
    SetForegroundWindow(window);
  }
  InvalidateRect(window, nullptr, TRUE);
}

void windows_ui::update_setup_panel() {
  if (setup_state == 0) return;
  setup_state = 0;
  setup_detail.clear();
  if (!has_assistant_window()) return;
  const HWND window = _hwnd_assistant;
  SendDlgItemMessageW(window, resource::panel_progress, PBM_SETMARQUEE, FALSE, 0);
  for (int id = resource::panel_icon; id <= resource::panel_second_button; ++id)
    ShowWindow(GetDlgItem(window, id), SW_HIDE);
  resize_assistant_css(assistant_width > 0 ? assistant_width : 300, assistant_height > 0 ? assistant_height : 200);
  if (webview_controller) {
    webview_controller->put_IsVisible(TRUE);
    fit_webview_bounds(window);
  }
  InvalidateRect(window, nullptr, TRUE);
}

bool windows_ui::on_setup_panel_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result) {
  if (setup_state == 0) return false;
  switch (message) {
    case WM_ERASEBKGND:
      paint_setup_panel_background(window, reinterpret_cast<HDC>(wparam));
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      result = TRUE;
      return true;
    case WM_CTLCOLORSTATIC:
      return color_setup_panel_static(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), result);
    case WM_SETCURSOR: {
      const auto over = reinterpret_cast<HWND>(wparam);
      if (over != GetDlgItem(window, resource::panel_download_link) &&
          over != GetDlgItem(window, resource::panel_sign_in_link))
        return false;
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      result = TRUE;
      return true;
    }
    case WM_SIZE:
      layout_setup_panel();
      result = 0;
      return true;
    case WM_COMMAND:
      return on_setup_panel_command(window, LOWORD(wparam), HIWORD(wparam), result);
    default:
      return false;
  }
}

bool windows_ui::on_setup_panel_command(HWND window, WORD id, WORD code, INT_PTR& result) {
  result = 0;
  switch (id) {
    case resource::panel_download_link:
      if (code == STN_CLICKED) ux_open_url(runtime_download_page);
      return true;
    case resource::panel_sign_in_link:
      if (code == STN_CLICKED) ux_open_url(activation_page_url());
      return true;
    case resource::panel_first_button:
      if (setup_state == 1 || setup_state == 4) {
        run_bootstrapper();
      } else if (setup_state == 6) {
        set_setup_panel_state(5, "", false);
        start_webview2(window);
      }
      return true;
    case resource::panel_second_button:
      log_ui("[windows_ui]ASSISTANT: panel dismissed");
      SendMessageW(window, WM_CLOSE, 0, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace qv

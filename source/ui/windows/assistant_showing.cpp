// Showing and hiding the assistant window: a new window when the old one
// went, the set-up panel while there is no web view, the first showing's
// reload and cache refresh (on a thread the object owns).
#include <string>
#include <thread>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/version.h"
#include "core/windows/last_error_text.h"
#include "ui/webview_cache_manager.h"
#include "ui/windows/pointer_text.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }
void log_page(const std::string& line) { debug_log::write(line, LOG_NETWORK | LOG_USER_INTERFACE); }

// The first showing's cache refresh, off the interface thread. A success
// queues the reload; a failure asks the window for the error page.
void first_show_refresh(config* cfg, HWND window) {
  if (!cfg || !cfg->is_authenticated()) {
    log_page("[windows_ui]ASSISTANT: skipping first-show refresh, client not authenticated");
    return;
  }
  if (WebviewCacheManager::refreshLocalAssistantCache()) {
    log_page("[windows_ui]ASSISTANT: first-show refresh succeeded");
    return;
  }
  log_page("[windows_ui]ASSISTANT: first-show refresh failed");
  if (window) PostMessageW(window, windows_ui::WM_SHOW_LOAD_ERROR, 0, 0);
}

}  // namespace

void windows_ui::show_assistant_window() {
  log_ui("[windows_ui]show_assistant_window... Clicked.");
  if (_hwnd_assistant && !has_assistant_window()) {
    log_ui("[windows_ui:show_assistant_window] Resetting stale assistant window handle");
    reset_webview_state();
  }
  if (_hwnd_assistant) {
    log_ui("[windows_ui:show_assistant_window] already exists: " + pointer_text(_hwnd_assistant));
  } else {
    log_ui("[windows_ui]ASSISTANT: _hwnd_assistant is null");
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    if (!create_assistant_window()) {
      log_ui("[windows_ui]ASSISTANT: _hwnd_assistant is still null");
      debug_log::write(
          "[windows_ui:show_assistant_window]Error creating canary webview dialog: " + GetLastErrorAsString(),
          LOG_ERRORS);
      return;
    }
    log_ui("[windows_ui]ASSISTANT: _hwnd_assistant end creation");
    log_ui("[windows_ui:show_assistant_window] created.  _hwnd_assistant = " + pointer_text(_hwnd_assistant));
  }
  if (!webview_ready) {
    if (environment_pending) {
      set_setup_panel_state(5, "", true);
      return;
    }
    if (probe_web_view_runtime().empty()) {
      prompt_for_runtime(true);
      return;
    }
    log_ui("[windows_ui]ASSISTANT: runtime is available but the environment is not initialized; retrying");
    set_setup_panel_state(5, "", true);
    start_webview2(_hwnd_assistant);
    return;
  }
  update_setup_panel();
  if (IsIconic(_hwnd_assistant)) {
    // Placing alone would leave it minimised.
    ShowWindow(_hwnd_assistant, SW_RESTORE);
    minimized = false;
    place_assistant_window();
  } else if (!IsWindowVisible(_hwnd_assistant)) {
    place_assistant_window();
  } else {
    SetWindowPos(_hwnd_assistant, cfg && cfg->assistant_always_on_top.get() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
  }
  if (!_hwnd_assistant) return;  // placing found the window gone
  SetActiveWindow(_hwnd_assistant);
  SetForegroundWindow(_hwnd_assistant);
  if (webview_ready) {
    fit_webview_bounds(_hwnd_assistant);
    update_rasterization_scale();
    webview_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (reload_on_first_show) {
      run_in_page("location.reload();", nullptr);
      if (!first_show_refresh_thread.joinable()) {
        first_show_refresh_thread = std::thread(first_show_refresh, cfg, _hwnd_assistant);
        reload_on_first_show = false;
      }
    }
  }
  ping_webview();
  ui::send_javascript(std::string("QVX.client.handleVisible(); QVX.client.clientVersion(\"") + version + "\");");
}

void windows_ui::show_setup_window() {
  log_ui("[windows_ui]show_setup_window -> assistant");
  show_assistant_window();
}

void windows_ui::hide_assistant_window() {
  if (has_assistant_window()) ShowWindow(_hwnd_assistant, SW_HIDE);
}

bool windows_ui::is_assistant_window_visible() { return has_assistant_window() && IsWindowVisible(_hwnd_assistant); }

}  // namespace qv

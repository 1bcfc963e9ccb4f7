// The assistant's web view: the runtime probe, the environment, the
// controller and the web view in order, the interface's one initialisation,
// and clearing all of it.
#include <string>
#include <utility>

#include "core/debug_log.h"
#include "core/paths.h"
#include "core/utf.h"
#include "platform/windows.h"
#include "ui/windows/host_callback.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }
void log_errors(const std::string& line) { debug_log::write(line, LOG_ERRORS); }

// Answers once the page has drawn itself after a resize (see
// windows_ui::apply_assistant_window_size).
constexpr wchar_t resize_ack_script[] =
    L"(function(){if(window.__qvResizeAckInstalled===true)return;window.__qvResizeAckInstalled=true;"
    L"var scheduled=false;function post(){if(!window.chrome||!window.chrome.webview)return;"
    L"var r=window.devicePixelRatio||1;window.chrome.webview.postMessage({event:'resize_frame_ready',"
    L"width:Math.round(window.innerWidth*r),height:Math.round(window.innerHeight*r)});}"
    L"window.addEventListener('resize',function(){if(scheduled)return;scheduled=true;"
    L"requestAnimationFrame(function(){requestAnimationFrame(function(){scheduled=false;post();});});});})();";

// The installed runtime's version; empty when there is none.
std::string runtime_version(HRESULT& result) {
  LPWSTR version = nullptr;
  result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  std::string text = version ? util::wide_to_utf8(version) : std::string();
  if (version) CoTaskMemFree(version);
  return SUCCEEDED(result) ? text : std::string();
}

}  // namespace

std::string windows_ui::probe_web_view_runtime() {
  HRESULT result = S_OK;
  const std::string version = runtime_version(result);
  if (!version.empty())
    log_ui("[windows_ui]WEBVIEW2: runtime available, version " + version);
  else
    log_errors("[windows_ui]WEBVIEW2: runtime not available (hr " + hresult_text(result) + ")");
  return version;
}

void windows_ui::start_webview2(HWND window) {
  if (environment_pending || webview_ready) return;
  if (probe_web_view_runtime().empty()) {
    prompt_for_runtime(false);
    return;
  }
  environment_pending = true;
  auto handler = host_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      assistant_life, "the environment's completion", [this, window](HRESULT result, ICoreWebView2Environment* env) {
        environment_pending = false;
        log_errors("[windows_ui]ASSISTANT: CreateCoreWebView2EnvironmentWithOptions");
        log_errors("[windows_ui]ASSISTANT: result " + hresult_text(result));
        if (SUCCEEDED(result) && env) {
          log_errors("[windows_ui]ASSISTANT: env is not nullptr");
          // The window asked for may have been replaced meanwhile: the
          // controller goes into the one there is now.
          const HWND parent = has_assistant_window() ? _hwnd_assistant : window;
          auto on_controller = host_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
              assistant_life, "the controller's completion",
              [this, parent](HRESULT made, ICoreWebView2Controller* controller) {
                on_controller_created(parent, made, controller);
                return S_OK;
              });
          const HRESULT asked = env->CreateCoreWebView2Controller(parent, on_controller.get());
          if (FAILED(asked)) on_controller_created(parent, asked, nullptr);
          return S_OK;
        }
        log_errors("[windows_ui]ASSISTANT: environment creation failed, hr " + hresult_text(result));
        set_setup_panel_state(6, "Error " + hresult_text(result) + ".", false);
        mark_initialized_without_page("environment creation failed");
        return result;
      });
  const std::wstring user_data = util::utf8_to_wide(data_directory());
  const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(nullptr, user_data.c_str(), nullptr, handler.get());
  if (FAILED(result)) {
    environment_pending = false;
    log_errors("[windows_ui]ASSISTANT: CreateCoreWebView2EnvironmentWithOptions failed synchronously, hr " +
               hresult_text(result));
    set_setup_panel_state(6, "Error " + hresult_text(result) + ".", false);
    mark_initialized_without_page("environment creation failed synchronously");
  }
}

void windows_ui::on_controller_created(HWND window, HRESULT result, ICoreWebView2Controller* controller) {
  log_errors("[windows_ui]ASSISTANT: CreateCoreWebView2Controller");
  log_errors("[windows_ui]ASSISTANT: result " + hresult_text(result));
  if (!controller) {
    log_errors("[windows_ui]ASSISTANT: controller is nullptr");
    // Without a page the interface must still run its whole step.
    mark_initialized_without_page("no web view controller");
    return;
  }
  log_errors("[windows_ui]ASSISTANT: controller is not nullptr");
  if (window != _hwnd_assistant || !has_assistant_window()) {
    log_errors("[windows_ui]ASSISTANT: the controller's window is gone; closed");
    controller->Close();
    return;
  }
  webview_controller3.reset();
  controller->QueryInterface(IID_ICoreWebView2Controller, webview_controller.put_void());
  if (FAILED(controller->QueryInterface(IID_ICoreWebView2Controller3, webview_controller3.put_void())))
    webview_controller3.reset();
  apply_dark_mode_colors();
  webViewWindow.reset();
  controller->get_CoreWebView2(webViewWindow.put());
  if (!webViewWindow) {
    log_errors("[windows_ui]ASSISTANT: the controller has no web view");
    webview_controller3.reset();
    webview_controller.reset();
    mark_initialized_without_page("no web view controller");
    return;
  }
  com_ptr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(webViewWindow->get_Settings(settings.put())) && settings) {
    settings->put_IsScriptEnabled(TRUE);
    settings->put_AreDefaultScriptDialogsEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
  }
  fit_webview_bounds(window);
  update_rasterization_scale();
  webViewWindow->AddScriptToExecuteOnDocumentCreated(resize_ack_script, nullptr);
  // The guards come before the first navigation can start.
  subscribe_to_page_events();
  navigate_when_registered = true;
  install_key_injection_script();
  webview_ready = true;
}

void windows_ui::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  std::uint64_t id = 0;
  if (args && SUCCEEDED(args->get_NavigationId(&id)) && cancelled_navigations.erase(id) > 0)
    return;  // one the host refused: the page stayed
  log_errors("[windows_ui]ASSISTANT: NavigationCompleted");
  if (webview_controller) {
    webview_controller->put_IsVisible(FALSE);
    webview_controller->put_IsVisible(TRUE);
  }
  if (!initialized_once) {
    initialized_once = true;
    mark_initialized();
  }
  update_setup_panel();
}

void windows_ui::mark_initialized_without_page(const std::string& reason) {
  if (initialized_once) return;
  log_ui("[windows_ui]ASSISTANT: marking the UI initialized without the page (" + reason + ")");
  initialized_once = true;
  mark_initialized();
}

void windows_ui::fit_webview_bounds(HWND window) {
  if (!webview_controller || !window) return;
  RECT client{};
  if (GetClientRect(window, &client)) webview_controller->put_Bounds(client);
}

void windows_ui::update_rasterization_scale() {
  if (!webview_controller3 || !has_assistant_window()) return;
  webview_controller3->put_ShouldDetectMonitorScaleChanges(FALSE);
  webview_controller3->put_RasterizationScale(static_cast<double>(GetDpiForWindow(_hwnd_assistant)) / 96.0);
}

void windows_ui::reset_webview_state() {
  _hwnd_assistant = nullptr;
  hwnd_current = nullptr;
  minimized = false;
  webview_ready = false;
  tray_retry_timer = 0;
  progress_timer = 0;
  resize_timer = 0;
  resize_pending = false;
  taskbar_list.reset();
  if (webview_controller) webview_controller->Close();
  webview_controller.reset();
  webview_controller3.reset();
  webViewWindow.reset();
  // A registration or navigation of the old web view never completes here.
  key_script_id.clear();
  key_script_registering = false;
  navigate_when_registered = false;
  ++key_script_generation;
  error_pages_pending = 0;
  cancelled_navigations.clear();
  assistant_ready = false;
}

void windows_ui::join_assistant_threads() {
  if (first_show_refresh_thread.joinable() || bootstrapper_thread.joinable())
    log_ui("[windows_ui]ASSISTANT: waiting for the assistant's threads to end");
  if (first_show_refresh_thread.joinable()) first_show_refresh_thread.join();
  if (bootstrapper_thread.joinable()) bootstrapper_thread.join();
  page_refresh.end();
  update_install.end();
}

}  // namespace qv

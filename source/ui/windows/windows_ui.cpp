// qv::windows_ui: its making and end, the assistant window's creation, quitting.
#include "ui/windows/windows_ui.h"

#include "core/debug_log.h"
#include "core/windows/last_error_text.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/pointer_text.h"

namespace qv {

windows_ui::windows_ui()
    : bridge(std::make_unique<Quorvel::UI::Assistant>(
          *this, [this](int width, int height) { on_resize_acknowledged(width, height); })) {
  tray.sounds = this;
}

windows_ui::~windows_ui() {
  // Their work reaches this object: it ends first.
  bridge.reset();
  join_assistant_threads();
  assistant_life.reset();
  tray.remove_icon();
  close_help_dialog();
  if (display_notification_) UnregisterPowerSettingNotification(display_notification_);
  // A window still there (the loop never ran its quit) must not reach this
  // object once it is gone; a window of another thread is that thread's.
  if (has_assistant_window() && GetWindowThreadProcessId(_hwnd_assistant, nullptr) == GetCurrentThreadId()) {
    SetWindowLongPtrW(_hwnd_assistant, GWLP_USERDATA, 0);
    DestroyWindow(_hwnd_assistant);
  }
  taskbar_list.reset();
  delete_setup_panel_resources();
  if (dialog_brush) DeleteObject(dialog_brush);
  webViewWindow.reset();
  webview_controller3.reset();
  webview_controller.reset();
  if (apartment_entered_ && apartment_thread_ == GetCurrentThreadId()) CoUninitialize();
}

void windows_ui::end_background_work() {
  // The page's tasks reach ui::instance(); the host's threads post to the
  // window.
  bridge.reset();
  join_assistant_threads();
  ui::end_background_work();
}

void windows_ui::InitInstance() {
  debug_log::write("[windows_ui]Pre GetModuleHandle error: " + GetLastErrorAsString(), LOG_DEBUG_STATEMENTS);
  hInstance = GetModuleHandleW(nullptr);
  if (!hInstance) {
    debug_log::write(
        "[windows_ui]GetModuleHandle error: " + GetLastErrorAsString() + " hInstance1 = " + pointer_text(hInstance),
        LOG_ERRORS);
    return;
  }
  resource::register_client_resources();
  // The taskbar list and the web view are COM objects of this thread: it is
  // a single-threaded apartment from here on.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  apartment_entered_ = SUCCEEDED(apartment);
  apartment_thread_ = GetCurrentThreadId();
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  create_assistant_window();
  if (!_hwnd_assistant) {
    debug_log::write("[windows_ui::InitInstance]ASSISTANT: _hwnd_assistant is still null" + GetLastErrorAsString(),
                     LOG_ERRORS);
    return;
  }
  debug_log::write("[windows_ui::InitInstance]ASSISTANT: _hwnd_assistant end creation", LOG_USER_INTERFACE);
  debug_log::write("[windows_ui::InitInstance] created.  _hwnd_assistant = " + pointer_text(_hwnd_assistant),
                   LOG_USER_INTERFACE);
  debug_log::write("[common_ui]init", LOG_USER_INTERFACE);
  running = true;
}

HWND windows_ui::create_assistant_window() {
  CreateDialogParamW(hInstance, MAKEINTRESOURCEW(resource::assistant_dialog), nullptr,
                     &windows_ui::assistant_dialog_proc, reinterpret_cast<LPARAM>(this));
  return _hwnd_assistant;
}

bool windows_ui::has_assistant_window() const {
  return _hwnd_assistant && IsWindow(_hwnd_assistant) &&
         GetWindowLongPtrW(_hwnd_assistant, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this);
}

void windows_ui::quit() {
  if (has_assistant_window())
    DestroyWindow(_hwnd_assistant);  // its WM_DESTROY clears everything
  else
    reset_webview_state();
  PostQuitMessage(0);
}

}  // namespace qv

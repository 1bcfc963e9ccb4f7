// The assistant window's light and dark colours: its background brush, the
// web view's background and the title bar (through dwmapi, where the system
// has it).
#include <string>

#include "core/debug_log.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

constexpr DWORD immersive_dark_mode = 20;
constexpr DWORD immersive_dark_mode_before_20h1 = 19;

using set_window_attribute = HRESULT(CALLBACK*)(HWND, DWORD, LPCVOID, DWORD);

set_window_attribute find_set_window_attribute() {
  HMODULE dwm = GetModuleHandleW(L"dwmapi.dll");
  if (!dwm) dwm = LoadLibraryW(L"dwmapi.dll");  // kept for the process
  if (!dwm) return nullptr;
  return reinterpret_cast<set_window_attribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
}

}  // namespace

void windows_ui::apply_dark_mode_colors() {
  if (HBRUSH brush = CreateSolidBrush(dark_mode ? RGB(0x0A, 0x0A, 0x0A) : RGB(0xFD, 0xFD, 0xFD))) {
    if (dialog_brush) DeleteObject(dialog_brush);
    dialog_brush = brush;
  }
  if (webview_controller) {
    com_ptr<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(webview_controller->QueryInterface(IID_ICoreWebView2Controller2, controller2.put_void())) &&
        controller2) {
      const BYTE level = dark_mode ? 10 : 253;
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, level, level, level});
    }
  }
  if (!_hwnd_assistant || !IsWindow(_hwnd_assistant)) return;
  if (!dwm_looked_up_) {
    dwm_looked_up_ = true;
    dwm_set_window_attribute_ = reinterpret_cast<void*>(find_set_window_attribute());
  }
  if (dwm_set_window_attribute_) {
    const auto set = reinterpret_cast<set_window_attribute>(dwm_set_window_attribute_);
    const BOOL value = dark_mode ? TRUE : FALSE;
    if (FAILED(set(_hwnd_assistant, immersive_dark_mode, &value, sizeof value)))
      set(_hwnd_assistant, immersive_dark_mode_before_20h1, &value, sizeof value);
  }
  InvalidateRect(_hwnd_assistant, nullptr, TRUE);
}

void windows_ui::set_assistant_dark_mode(bool dark) {
  debug_log::write(std::string("[windows_ui:set_assistant_dark_mode] ") + (dark ? "dark" : "light"),
                   LOG_USER_INTERFACE);
  const bool changed = dark_mode != dark;
  dark_mode = dark;
  apply_dark_mode_colors();
  // The next document of the page shows the window's scheme (page data).
  if (changed) install_key_injection_script();
}

}  // namespace qv

// The assistant window's size and place: the first placement in the top
// right of the work area, the page's wanted size in CSS pixels, and growing
// in two steps (the web view first, the window once the page has drawn at
// the new size or after 120 ms) so the page never shows its old layout in a
// larger window.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "ui/windows/pointer_text.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

constexpr int default_width = 300;
constexpr int default_height = 200;
// A page's size beyond any screen: bounds the arithmetic below.
constexpr int largest_css_size = 32767;
constexpr int margin_at_96 = 20;
constexpr int acknowledgement_slack = 4;

int or_default(int css, int fallback) { return css > 0 ? std::min(css, largest_css_size) : fallback; }

RECT work_area_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

struct frame_size {
  int cx;
  int cy;
};

// What the frame adds to a client area at the window's DPI.
frame_size frame_of(HWND window, UINT dpi) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return {static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top)};
}

}  // namespace

void windows_ui::place_assistant_window() {
  if (!has_assistant_window()) {
    if (_hwnd_assistant) reset_webview_state();
    return;
  }
  const HWND window = _hwnd_assistant;
  const RECT work = work_area_of(window);
  const UINT dpi = GetDpiForWindow(window);
  const int dpi_int = static_cast<int>(dpi);
  const int margin = MulDiv(margin_at_96, dpi_int, 96);
  const int client_width = MulDiv(or_default(assistant_width, default_width), dpi_int, 96);
  const int client_height = MulDiv(or_default(assistant_height, default_height), dpi_int, 96);
  const frame_size frame = frame_of(window, dpi);
  const int width = std::min(client_width + frame.cx, static_cast<int>(work.right - work.left) - margin);
  const int height = std::min(client_height + frame.cy, static_cast<int>(work.bottom - work.top) - margin);
  const int x = work.right - margin - width;
  const int y = work.top + margin;
  log_ui("[windows_ui:show_assistant_window] update.  _hwnd_assistant = " + pointer_text(window) +
         " dpi:" + std::to_string(dpi) + " rect right:" + std::to_string(work.right) +
         " rect bottom:" + std::to_string(work.bottom) + " dpi w:" + std::to_string(width) +
         " dpi h:" + std::to_string(height) + " dpi x:" + std::to_string(x) + " dpi y:" + std::to_string(y));
  SetWindowPos(window, cfg && cfg->assistant_always_on_top.get() ? HWND_TOPMOST : HWND_NOTOPMOST, x, y, width, height,
               SWP_SHOWWINDOW);
  fit_webview_bounds(window);
  update_rasterization_scale();
}

void windows_ui::resize_assistant_css(int width, int height) {
  if (_hwnd_assistant && !has_assistant_window()) reset_webview_state();
  if (!_hwnd_assistant) return;
  const int dpi = static_cast<int>(GetDpiForWindow(_hwnd_assistant));
  // Clamped first: a page's huge size must not overflow the scaling.
  width = std::clamp(width, 1, largest_css_size);
  height = std::clamp(height, 1, largest_css_size);
  apply_assistant_window_size(MulDiv(width, dpi, 96), MulDiv(height, dpi, 96));
}

void windows_ui::apply_assistant_window_size(int cw, int ch) {
  if (!has_assistant_window()) return;
  const HWND window = _hwnd_assistant;
  cw = std::max(cw, 1);
  ch = std::max(ch, 1);
  const UINT dpi = GetDpiForWindow(window);
  const frame_size frame = frame_of(window, dpi);
  RECT current{};
  GetWindowRect(window, &current);
  const RECT work = work_area_of(window);
  const int margin = MulDiv(margin_at_96, static_cast<int>(dpi), 96);
  const int width = std::max(std::min(cw + frame.cx, static_cast<int>(work.right - work.left) - margin), 1);
  const int height = std::max(std::min(ch + frame.cy, static_cast<int>(work.bottom - work.top) - margin), 1);
  const int client_width = std::max(width - frame.cx, 1);
  const int client_height = std::max(height - frame.cy, 1);
  int x = current.left;
  if (x + width > work.right - margin) x = work.right - margin - width;
  int y = current.top;
  if (y + height > work.bottom) y = work.bottom - height;
  x = std::max(x, static_cast<int>(work.left));
  y = std::max(y, static_cast<int>(work.top));

  if (resize_timer) KillTimer(window, resize_timer);
  resize_timer = 0;
  resize_pending = false;
  ++resize_generation;

  const bool grows = width > current.right - current.left || height > current.bottom - current.top;
  if (grows && webview_controller && webViewWindow) {
    resize_pending = true;
    pending_x = x;
    pending_y = y;
    pending_width = width;
    pending_height = height;
    pending_client_width = client_width;
    pending_client_height = client_height;
    webview_controller->put_Bounds(RECT{0, 0, client_width, client_height});
    resize_timer = SetTimer(window, TIMER_RESIZE_ACK, 120, nullptr);
    if (!resize_timer) {
      log_ui("[windows_ui:apply_assistant_window_size] could not arm resize fallback timer, committing immediately");
      commit_pending_size(resize_generation);
    }
    return;
  }
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  fit_webview_bounds(window);
  if (webview_controller) webview_controller->NotifyParentWindowPositionChanged();
}

void windows_ui::commit_pending_size(int generation) {
  if (!resize_pending || generation != resize_generation) return;
  if (resize_timer && _hwnd_assistant) KillTimer(_hwnd_assistant, resize_timer);
  resize_timer = 0;
  resize_pending = false;
  if (!_hwnd_assistant) return;
  SetWindowPos(_hwnd_assistant, nullptr, pending_x, pending_y, pending_width, pending_height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  fit_webview_bounds(_hwnd_assistant);
  if (webview_controller) webview_controller->NotifyParentWindowPositionChanged();
}

void windows_ui::on_resize_acknowledged(int width, int height) {
  if (!resize_pending) return;
  if (std::llabs(static_cast<long long>(width) - pending_client_width) > acknowledgement_slack ||
      std::llabs(static_cast<long long>(height) - pending_client_height) > acknowledgement_slack)
    return;  // a layout of another size: the timer commits
  commit_pending_size(resize_generation);
}

void windows_ui::set_assistant_always_on_top(bool on_top) {
  if (!has_assistant_window()) return;
  SetWindowPos(_hwnd_assistant, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void windows_ui::set_assistant_height(int css_pixels) {
  assistant_height = css_pixels > 0 ? css_pixels : 1;
  resize_assistant_css(or_default(assistant_width, default_width), assistant_height);
}

void windows_ui::set_assistant_width(int css_pixels) {
  assistant_width = css_pixels > 0 ? css_pixels : 1;
  resize_assistant_css(assistant_width, or_default(assistant_height, default_height));
}

}  // namespace qv

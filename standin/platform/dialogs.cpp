#include "platform/dialogs.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/detail/controls.h"
#include "platform/detail/gdi.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/monitors.h"
#include "platform/detail/resources.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/detail/window_activation.h"
#include "platform/detail/window_geometry.h"
#include "platform/keyboard_input.h"
#include "platform/last_error.h"
#include "platform/window_state.h"

namespace {

using platform::detail::own_window;

// The stand-in's one dialog font, whatever the template names.
const HFONT dialog_font = reinterpret_cast<HFONT>(static_cast<std::uintptr_t>(0x0A0A0A0));
constexpr int base_x = 6;
constexpr int base_y = 13;

int to_pixels_x(int units) { return units * base_x / 4; }
int to_pixels_y(int units) { return units * base_y / 8; }

using platform::detail::injected;

// The messages whose answer is the dialog procedure's result itself rather
// than DWLP_MSGRESULT.
bool answers_directly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

bool is_descendant(HWND window, HWND ancestor) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  while (auto* w = platform::detail::find_window(d, window)) {
    if (window == ancestor) return true;
    window = w->parent;
  }
  return false;
}

// The dialog's controls that Tab stops at, in their order.
std::vector<HWND> tab_stops(HWND dialog) {
  std::vector<HWND> stops;
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, dialog);
  if (!w) return stops;
  for (HWND child : w->children) {
    own_window* own = platform::detail::find_own(d, child);
    if (own && (own->style & WS_TABSTOP) && (own->style & WS_VISIBLE) && !(own->style & WS_DISABLED))
      stops.push_back(child);
  }
  return stops;
}

// The default push button's id and window (IDOK and none without one):
// DM_SETDEFID's, else the first BS_DEFPUSHBUTTON.
std::pair<int, HWND> default_button(HWND dialog) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  if (own_window* own = platform::detail::find_own(d, dialog); own && own->default_id) {
    for (HWND child : platform::detail::find_window(d, dialog)->children)
      if (platform::detail::find_own(d, child)->id == own->default_id) return {own->default_id, child};
    return {own->default_id, nullptr};
  }
  if (auto* w = platform::detail::find_window(d, dialog))
    for (HWND child : w->children) {
      auto* control = platform::detail::find_window(d, child);
      if (control->own && control->class_name == L"Button" && (control->own->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        return {static_cast<int>(control->own->id), child};
    }
  return {IDOK, nullptr};
}

// The push button of the dialog that has the focus: Enter presses it
// rather than the default button while it has.
std::optional<std::pair<int, HWND>> focused_push_button(HWND dialog) {
  HWND focus = GetFocus();
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* control = platform::detail::find_window(d, focus);
  if (!control || !control->own || control->parent != dialog || control->class_name != L"Button") return std::nullopt;
  const DWORD type = control->own->style & BS_TYPEMASK;
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return std::nullopt;
  return std::pair{static_cast<int>(control->own->id), focus};
}

void send_command(HWND dialog, int id, HWND control) {
  platform::detail::system_send(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                                reinterpret_cast<LPARAM>(control));
}

}  // namespace

namespace platform::detail {

LRESULT dialog_manager_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DLGPROC procedure = nullptr;
  {
    auto& d = the_desktop();
    std::lock_guard lock(d.mutex);
    if (own_window* own = find_own(d, window); own && own->dialog) procedure = own->dialog_procedure;
  }
  if (procedure) {
    const INT_PTR handled = procedure(window, message, wparam, lparam);
    if (handled) {
      if (answers_directly(message)) return handled;
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      own_window* own = find_own(d, window);
      return own ? own->message_result : 0;
    }
  }
  switch (message) {
    case WM_INITDIALOG:
      return FALSE;
    case DM_SETDEFID: {
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      if (own_window* own = find_own(d, window)) own->default_id = static_cast<int>(wparam);
      return TRUE;
    }
    case DM_GETDEFID: {
      const auto [id, button] = default_button(window);
      return button || id != IDOK ? MAKELONG(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case WM_ERASEBKGND: {
      // The dialog manager paints the dialog's face, in the brush WM_CTLCOLORDLG gives.
      const auto brush =
          reinterpret_cast<HBRUSH>(system_send(window, WM_CTLCOLORDLG, wparam, reinterpret_cast<LPARAM>(window)));
      RECT client{};
      GetClientRect(window, &client);
      fill_color(reinterpret_cast<HDC>(wparam), client, brush_color(brush).value_or(dialog_face));
      return TRUE;
    }
    case WM_CLOSE:
      // The dialog manager closes a dialog as its Cancel button would.
      send_command(window, IDCANCEL, GetDlgItem(window, IDCANCEL));
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace platform::detail

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure, LPARAM parameter) {
  if (injected("CreateDialogParamW")) return nullptr;
  const auto resource = platform::detail::dialog_resource(instance, template_name);
  if (!resource) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const DWORD style = (resource->style & ~WS_VISIBLE) | (resource->font.empty() ? 0 : DS_SETFONT);
  RECT frame{0, 0, to_pixels_x(resource->width), to_pixels_y(resource->height)};
  AdjustWindowRectEx(&frame, style, FALSE, resource->ex_style);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = to_pixels_x(resource->x);
  int y = to_pixels_y(resource->y);
  if (resource->style & DS_CENTER) {
    const RECT area = platform::detail::primary_work_area();
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
  }
  const std::wstring caption = platform::detail::utf8_to_units(resource->caption);
  HWND dialog = CreateWindowExW(resource->ex_style, L"#32770", caption.c_str(), style, x, y, width, height, parent,
                                nullptr, instance, nullptr);
  if (!dialog) return nullptr;
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    if (own_window* own = platform::detail::find_own(d, dialog)) {
      own->dialog = true;
      own->dialog_procedure = procedure;
    }
  }
  HWND first_stop = nullptr;
  for (const auto& control : resource->controls) {
    const std::wstring text = platform::detail::utf8_to_units(control.text);
    const std::wstring class_name = platform::detail::utf8_to_units(control.class_name);
    HWND made = CreateWindowExW(control.ex_style, class_name.c_str(), text.c_str(), control.style | WS_CHILD,
                                to_pixels_x(control.x), to_pixels_y(control.y), to_pixels_x(control.width),
                                to_pixels_y(control.height), dialog,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(control.id)), instance, nullptr);
    if (!made) {
      DestroyWindow(dialog);
      return nullptr;
    }
    if (!first_stop && (control.style & WS_TABSTOP)) first_stop = made;
  }
  if (!resource->font.empty())
    platform::detail::system_send(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(dialog_font), FALSE);
  if (platform::detail::system_send(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first_stop), parameter) &&
      first_stop && IsWindow(first_stop))
    SetFocus(first_stop);
  if (!IsWindow(dialog)) return nullptr;
  if (resource->style & WS_VISIBLE) platform::detail::show_window(dialog, SW_SHOWNORMAL);
  return dialog;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  {
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    own_window* own = platform::detail::find_own(d, dialog);
    if (!own || !own->dialog) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    own->end_result = result;
  }
  platform::detail::show_window(dialog, SW_HIDE);
  return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG message) {
  if (!message || !dialog || !is_descendant(message->hwnd, dialog)) return FALSE;
  if (message->message == WM_KEYDOWN) {
    switch (message->wParam) {
      case VK_TAB: {
        const auto stops = tab_stops(dialog);
        if (stops.empty()) return TRUE;
        auto at = std::find(stops.begin(), stops.end(), GetFocus());
        SetFocus(at == stops.end() || at + 1 == stops.end() ? stops.front() : *(at + 1));
        return TRUE;
      }
      case VK_RETURN: {
        const auto [id, button] = focused_push_button(dialog).value_or(default_button(dialog));
        if (!button || IsWindowEnabled(button)) send_command(dialog, id, button);
        return TRUE;
      }
      case VK_ESCAPE:
        send_command(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
        return TRUE;
      default:
        break;
    }
  }
  TranslateMessage(message);
  DispatchMessageW(message);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto& d = platform::detail::the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = platform::detail::find_window(d, dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : w->children)
    if (own_window* own = platform::detail::find_own(d, child); own && own->id == id) return child;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max_count) {
  if (text && max_count > 0) text[0] = L'\0';
  HWND control = GetDlgItem(dialog, id);
  return control ? static_cast<UINT>(GetWindowTextW(control, text, max_count)) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageW(control, message, wparam, lparam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  platform::detail::system_send(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control ? static_cast<UINT>(platform::detail::system_send(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (int id = first; id <= last; ++id)
    if (HWND control = GetDlgItem(dialog, id))
      platform::detail::system_send(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{to_pixels_x(rect->left), to_pixels_y(rect->top), to_pixels_x(rect->right), to_pixels_y(rect->bottom)};
  return TRUE;
}

// The troubleshooting dialog: made once from its resource, hidden when
// closed and shown again at the next opening; its procedure and its buttons.
// Its fields and check boxes are in troubleshooting_dialog_fields.cpp.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "core/utf.h"
#include "core/windows/last_error_text.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/clipboard_text.h"
#include "ui/windows/pointer_text.h"
#include "ui/windows/troubleshooting_controls.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

}  // namespace

void windows_ui::open_help_info() {
  log_ui("[windows_ui]Help... Clicked, opening Help Info.");
  // The support text is kept up only while the dialog shows: it opens with
  // one of this moment.
  build_help_info();
  create_dialog_help();
  // Without the keys there is nobody to send the log for. No dialog: no
  // button, nothing happens.
  if (_hwnd_help) EnableWindow(GetDlgItem(_hwnd_help, help_control::send_debug_log), cfg->is_authenticated());
}

bool windows_ui::create_dialog_help() {
  debug_log::write("[windows_ui:dialog_help]hInstance = " + pointer_text(hInstance), LOG_USER_4);
  if (_hwnd_help) {
    log_ui("[windows_ui:create_dialog_help] HelpWindow already exists: " + pointer_text(_hwnd_help));
  } else {
    _hwnd_help = CreateDialogParamW(hInstance, MAKEINTRESOURCEW(resource::troubleshooting_dialog), nullptr,
                                    &windows_ui::help_dialog_proc, reinterpret_cast<LPARAM>(this));
    if (!_hwnd_help) {
      debug_log::write("[windows_ui:dialog_help]Error creating help dialog: " + GetLastErrorAsString(), LOG_ERRORS);
      return false;
    }
    log_ui("[windows_ui:create_dialog_help] HelpWindow created.  _hwnd_help = " + pointer_text(_hwnd_help));
  }
  SetWindowPos(_hwnd_help, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // Opened from the tray, the user's own window may be in front again: the
  // dialog comes to the front as at its first opening.
  SetForegroundWindow(_hwnd_help);
  SetActiveWindow(_hwnd_help);
  show_debug_log_level();
  return true;
}

INT_PTR CALLBACK windows_ui::help_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Nothing may leave a procedure the system called.
  try {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, GWLP_USERDATA, lparam);
    auto* self = reinterpret_cast<windows_ui*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return 0;
    return self->help(window, message, wparam, lparam);
  } catch (const std::exception& e) {
    debug_log::write("[windows_ui::help_dialog_proc] message " + std::to_string(message) + " failed: " + e.what(),
                     LOG_ERRORS);
  } catch (...) {
    debug_log::write("[windows_ui::help_dialog_proc] message " + std::to_string(message) + " failed", LOG_ERRORS);
  }
  return 0;
}

INT_PTR windows_ui::help(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  if (debug_log::enabled(LOG_USER_INTERFACE))
    log_ui("[windows_ui:help]message = " + std::to_string(message) + "  wmId = " + std::to_string(LOWORD(wparam)) +
           "  wmEvent = " + std::to_string(HIWORD(wparam)));
  switch (message) {
    case WM_INITDIALOG: {
      log_ui("[windows_ui:help]WM_INITDIALOG");
      // Shared icons: the module keeps them.
      const auto icon = reinterpret_cast<LPARAM>(
          LoadImageW(hInstance, MAKEINTRESOURCEW(resource::icon_active), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
      SendMessageW(window, WM_SETICON, ICON_BIG, icon);
      SendMessageW(window, WM_SETICON, ICON_SMALL, icon);
      // _hwnd_help is not set before CreateDialogParamW returns. The support
      // text is shown at once, not only at its next rebuild.
      set_help_text(window, help_control::debug_log_location, debug_log_file_path());
      set_help_text(window, help_control::support_text, help_info_text);
      CheckRadioButton(
          window, help_control::click_opens_assistant, help_control::click_opens_menu,
          cfg->primary_click_opens_menu.get() ? help_control::click_opens_menu : help_control::click_opens_assistant);
      SetForegroundWindow(window);
      ShowWindow(window, SW_SHOW);
      return TRUE;
    }
    case WM_ACTIVATE:
      log_ui("[windows_ui:help]WM_ACTIVATE");
      // The loop gives the active dialog its keyboard handling. Only this
      // window's own deactivation lets go of it: another window may have
      // been activated first.
      if (LOWORD(wparam) != WA_INACTIVE)
        hwnd_current = window;
      else if (hwnd_current == window)
        hwnd_current = nullptr;
      return 0;
    case WM_CLOSE:
      log_ui("[windows_ui:help]WM_CLOSE");
      EndDialog(window, 0);  // hidden; the window stays
      return 0;
    case WM_KEYDOWN:
      log_ui("[windows_ui:help]WM_KEYDOWN");
      if (wparam == VK_RETURN) log_ui("[windows_ui:help]Return Pressed");
      return 0;
    case WM_CTLCOLORSTATIC:
      log_ui("[windows_ui:help]WM_CTLCOLORSTATIC");
      return 0;
    case WM_COMMAND:
      log_ui("[windows_ui:help]WM_COMMAND");
      on_help_command(window, LOWORD(wparam), HIWORD(wparam));
      return 0;
    default:
      return 0;
  }
}

void windows_ui::on_help_command(HWND window, WORD id, WORD code) {
  if (help_control::is_log_box(id)) {
    read_debug_log_level();
    return;
  }
  switch (id) {
    case help_control::contact_support:
      open_support_page(help_info_text);
      break;
    case help_control::send_debug_log:
      // Off this thread; a later step shows how it went.
      send_debug_log();
      break;
    case help_control::open_config_directory:
      EndDialog(window, 0);
      open_in_file_browser(data_directory());
      break;
    case help_control::copy_to_clipboard:
      copy_help_info_to_clipboard(window);
      break;
    case help_control::click_opens_assistant:
    case help_control::click_opens_menu:
      if (code == BN_CLICKED) on_primary_click_changed(id == help_control::click_opens_menu);
      break;
    default:
      break;
  }
}

void windows_ui::copy_help_info_to_clipboard(HWND window) {
  std::wstring text;
  try {
    text = util::utf8_to_wide(help_info_text);
  } catch (const std::range_error&) {
    debug_log::write("[windows_ui:copy_to_clipboard] the support text is not UTF-8; not copied", LOG_ERRORS);
    return;
  }
  // The clipboard takes data only from the window it was opened with.
  put_text_on_clipboard(window, text);
}

void windows_ui::close_help_dialog() {
  if (!_hwnd_help || !IsWindow(_hwnd_help)) return;
  // A dialog of another thread is that thread's; this object must not be
  // reached once it is gone.
  if (GetWindowThreadProcessId(_hwnd_help, nullptr) == GetCurrentThreadId()) {
    SetWindowLongPtrW(_hwnd_help, GWLP_USERDATA, 0);
    DestroyWindow(_hwnd_help);
  }
  _hwnd_help = nullptr;
}

}  // namespace qv

// The shell's services: opening addresses, message boxes, the tray icon's state, alerts.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/utf.h"
#include "core/windows/last_error_text.h"
#include "tracking/client_update.h"
#include "ui/focus_display.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/web_address.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

constexpr log_level open_url_level = LOG_WARNINGS | LOG_DEBUG_STATEMENTS;

void log_open_url(const std::string& line) { debug_log::write(line, open_url_level); }

// A folder the system names, with a program's file name after it; empty
// when the system does not say.
template <typename Query>
std::wstring program_in(Query folder_of, const wchar_t* program) {
  wchar_t folder[MAX_PATH];
  const UINT length = folder_of(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length) + L"\\" + program;
}

// The thread's apartment for the shell's handlers, left again when it was
// entered here.
class shell_apartment {
 public:
  shell_apartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    entered_ = SUCCEEDED(result);
    if (entered_)
      log_open_url("[windows_ui:ux_open_url] coinitialize succeeded");
    else
      log_open_url("[windows_ui:ux_open_url] coinitialize failed with hresult: " + std::to_string(result));
  }
  shell_apartment(const shell_apartment&) = delete;
  shell_apartment& operator=(const shell_apartment&) = delete;
  ~shell_apartment() {
    if (entered_) CoUninitialize();
  }

 private:
  bool entered_ = false;
};

struct open_attempt {
  const char* name;
  const wchar_t* operation;  // null: the default verb
  std::wstring file;
  std::optional<std::wstring> parameters;  // nullopt: a null pointer
};

}  // namespace

void windows_ui::ux_open_url(const std::string& url) {
  // Only web pages: whatever else the system's handlers would open or run
  // (files, programs, scripts) is refused here, whoever asked.
  if (!is_openable_web_address(url)) {
    debug_log::write(
        "[windows_ui:ux_open_url] refused an address that is not an absolute http or https address with a host",
        LOG_ERRORS | open_url_level);
    return;
  }
  const shell_apartment apartment;
  const std::wstring address = util::utf8_to_wide(url);
  std::vector<open_attempt> attempts;
  attempts.push_back({"open with empty param", L"open", address, std::wstring()});
  attempts.push_back({"open with null param", L"open", address, std::nullopt});
  // rundll32 by its full path in the system folder, never through the
  // search path.
  if (std::wstring rundll32 = program_in(GetSystemDirectoryW, L"rundll32.exe"); !rundll32.empty())
    attempts.push_back({"rundll32 with empty param", L"open", rundll32, L"url.dll,FileProtocolHandler " + address});
  attempts.push_back({"null with empty param", nullptr, address, std::wstring()});
  attempts.push_back({"null with null param", nullptr, address, std::nullopt});
  for (const open_attempt& attempt : attempts) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, attempt.operation, attempt.file.c_str(),
                      attempt.parameters ? attempt.parameters->c_str() : nullptr, nullptr, SW_SHOW));
    if (result > 32) {
      log_open_url("[windows_ui:ux_open_url]url = " + url + "   success with attempt : " + attempt.name);
      return;
    }
    const std::string error = GetLastErrorAsString();
    log_open_url("[windows_ui:ux_open_url]url = " + url + "   failed with:");
    log_open_url("\tShellExecute return = " + std::to_string(result));
    log_open_url("\tGetLastErrorAsString() = " + error);
    log_open_url(std::string("\tAttempting: ") + attempt.name);
  }
}

void windows_ui::show_message_box(const std::string& text, const std::string& caption) {
  MessageBoxW(nullptr, util::utf8_to_wide(text).c_str(), util::utf8_to_wide(caption).c_str(),
              MB_OK | MB_TOPMOST | MB_TASKMODAL);
}

bool windows_ui::show_confirm_box(const std::string& text, const std::string& caption) {
  // A question needs a way to say no.
  return MessageBoxW(nullptr, util::utf8_to_wide(text).c_str(), util::utf8_to_wide(caption).c_str(),
                     MB_OKCANCEL | MB_TOPMOST | MB_TASKMODAL) == IDOK;
}

int windows_ui::icon_for_state(int state) {
  switch (state) {
    case focus_display::TRAY_STATE_INACTIVE:
      return resource::icon_inactive;
    case focus_display::TRAY_STATE_ERROR:
    case focus_display::TRAY_STATE_UNREAD_FEED:
      return resource::icon_error;
    case focus_display::TRAY_STATE_FOCUS_SESSION:
    case focus_display::TRAY_STATE_TIMER:
      return resource::icon_focus;
    default:
      return resource::icon_active;
  }
}

void windows_ui::set_tray_icon_state(int state) {
  const int previous = tray_state;
  tray_state = state;
  // A session already on show does not start its progress again; one that
  // follows a timer (the same icon) does.
  if (state == focus_display::TRAY_STATE_FOCUS_SESSION && previous != focus_display::TRAY_STATE_FOCUS_SESSION)
    start_taskbar_progress();
  tray.set_icon(icon_for_state(state));
}

void windows_ui::ux_display_alert_message(const std::string& text) {
  debug_log::write(
      "[QVALERT] windows_ui::ux_display_alert_message() is showing alert: \"" + text + "\" by calling system tray.",
      LOG_USER_INTERFACE);
  tray.show_balloon(text, "Quorvel Alert");
}

void windows_ui::play_sound(const std::string& file_name) { play_asset_sound(file_name); }

void windows_ui::open_in_file_browser(const std::string& folder) {
  std::string path = folder;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Quoted, so that a folder with blanks stays one argument; a quote cannot
  // be part of a Windows path.
  if (path.find('"') != std::string::npos) {
    debug_log::write("[windows_ui:open_in_file_browser] refused a path with a quotation mark", LOG_ERRORS);
    return;
  }
  const std::wstring explorer = program_in(GetSystemWindowsDirectoryW, L"explorer.exe");
  if (explorer.empty()) {
    debug_log::write("[windows_ui:open_in_file_browser] no Windows folder: " + GetLastErrorAsString(), LOG_ERRORS);
    return;
  }
  const std::wstring parameters = L"\"" + util::utf8_to_wide(path) + L"\"";
  ShellExecuteW(nullptr, L"open", explorer.c_str(), parameters.c_str(), nullptr, SW_SHOW);
}

void windows_ui::show_update_check_result(bool update_available) {
  constexpr wchar_t caption[] = L"Quorvel Update Check";
  if (!update_available) {
    MessageBoxW(nullptr, L"You are already running the most recent version of Quorvel.", caption, MB_OK);
    return;
  }
  if (MessageBoxW(nullptr,
                  L"There is an update of Quorvel available.  Click OK to apply the update and automatically "
                  L"restart Quorvel.",
                  caption, MB_OKCANCEL) != IDOK)
    return;
  // The release channel's installer, downloaded and started on a worker.
  update_install.take_result();
  if (!update_install.start([](const std::atomic<bool>&) {
        run_client_update(0);
        return true;
      }))
    debug_log::write("[windows_ui] The update is under way already.", LOG_USER_INTERFACE);
}

}  // namespace qv

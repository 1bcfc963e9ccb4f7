// The runtime's installer: started beside the executable, waited for on a
// thread the object owns (which only posts its outcome to the window), and
// its outcome on the interface thread.
#include <cstdio>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/utf.h"
#include "core/windows/windows_system.h"
#include "ui/windows/host_callback.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }
void log_errors(const std::string& line) { debug_log::write(line, LOG_ERRORS); }

// Runs the installer and waits for it; the outcome goes to the window.
void run_and_wait(const std::string& path, HWND window) {
  std::wstring command = L"\"" + util::utf8_to_wide(path) + L"\" /silent /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    const DWORD error = GetLastError();
    log_errors("[windows_ui]WEBVIEW2: bootstrapper could not be started, error " + std::to_string(error));
    PostMessageW(window, windows_ui::WM_WEBVIEW2_SETUP_DONE, 0, static_cast<LPARAM>(error));
    return;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  log_ui("[windows_ui]WEBVIEW2: bootstrapper exit code " + std::to_string(code));
  PostMessageW(window, windows_ui::WM_WEBVIEW2_SETUP_DONE, 1, static_cast<LPARAM>(code));
}

}  // namespace

std::string windows_ui::bootstrapper_path() {
  return windows_system::get_executable_directory() + "/MicrosoftEdgeWebview2Setup.exe";
}

void windows_ui::run_bootstrapper() {
  if (installer_running) return;
  const std::string path = bootstrapper_path();
  if (!filesystem::is_regular_file(path)) {
    log_errors("[windows_ui]WEBVIEW2: bootstrapper not found at " + path);
    set_setup_panel_state(2, "", false);
    return;
  }
  installer_running = true;
  set_setup_panel_state(3, "", false);
  log_ui("[windows_ui]WEBVIEW2: starting bootstrapper " + path);
  // An earlier wait has posted its outcome (installer_running was cleared
  // by it), so it has ended or is about to.
  if (bootstrapper_thread.joinable()) bootstrapper_thread.join();
  bootstrapper_thread = std::thread(run_and_wait, path, _hwnd_assistant);
}

void windows_ui::on_webview2_setup_done(bool success, DWORD code) {
  installer_running = false;
  const std::string version = probe_web_view_runtime();
  if (!version.empty()) {
    log_ui("[windows_ui]WEBVIEW2: runtime installed (" + version + "); opening the assistant");
    if (has_assistant_window()) start_webview2(_hwnd_assistant);
    show_assistant_window();
    return;
  }
  const bool signed_in = cfg && cfg->is_authenticated();
  const std::string suffix = signed_in ? " Quorvel is still tracking your time as usual."
                                       : " Quorvel isn't tracking until you sign in; you can do that from your "
                                         "browser now.";
  std::string detail;
  if (success) {
    detail = "Installer code " + hresult_text(static_cast<HRESULT>(code)) + "." + suffix;
    log_errors("[windows_ui]WEBVIEW2: bootstrapper failed with code " + hresult_text(static_cast<HRESULT>(code)));
  } else {
    detail = "The installer couldn't be started (Windows error " + std::to_string(code) + ")." + suffix;
    log_errors("[windows_ui]WEBVIEW2: " + detail);
  }
  set_setup_panel_state(4, detail, false);
}

}  // namespace qv

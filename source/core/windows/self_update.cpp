// windows_system's self-update: find the install scope, download the
// installer, check its signature, start it.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/deployment.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "core/utf.h"
#include "core/windows/code_signature.h"
#include "core/windows/private_download_folder.h"
#include "core/windows/unique_handle.h"
#include "core/windows/windows_system.h"
#include "platform/windows.h"

namespace {

constexpr const wchar_t* uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7E1B9A40-58D2-4C6E-9F13-A0B4C7D2E865}_is1";
constexpr const wchar_t* app_path_value = L"Inno Setup: App Path";
constexpr DWORD path_units = 260;

// Set once the user was told that an update needs an administrator.
std::atomic<bool> told_needs_admin{false};

struct channel_files {
  const char* file_name;
  const char* download_path;
};

channel_files files_of(int channel) {
  if (channel == 1) return {"QuorvelInstallerBeta.exe", "/installers/QuorvelInstallerBeta.exe"};
  return {"QuorvelInstaller_X.exe", "/installers/QuorvelInstaller_X.exe"};
}

void log_update(const std::string& text) { debug_log::write("[windows_system:get_update] " + text, LOG_ERRORS); }

// The recorded folder in wide form; nullopt for "", the text "?" for
// something recorded that names no folder.
std::optional<std::wstring> recorded_folder(HKEY hive, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, uninstall_key, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
  std::array<wchar_t, path_units> buffer{};
  DWORD type = REG_NONE;
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  const LSTATUS status =
      RegQueryValueExW(key, app_path_value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return L"?";
  std::wstring folder(buffer.data(), std::min<std::size_t>(size / sizeof(wchar_t), buffer.size()));
  if (const std::size_t zero = folder.find(L'\0'); zero != std::wstring::npos) folder.resize(zero);
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) return L"?";
  return folder;
}

// The running executable's folder, from a path of at most 260 units; "" when
// the query fails or the path is longer.
std::wstring executable_folder() {
  std::array<wchar_t, path_units> buffer{};
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  const std::wstring path(buffer.data(), length);
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

struct file_identity {
  DWORD volume = 0, index_high = 0, index_low = 0;
  bool operator==(const file_identity&) const = default;
};

std::optional<file_identity> identity_of(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;
  unique_handle handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return file_identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool user_can_elevate() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const unique_handle owned(token);
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD length = 0;
  if (GetTokenInformation(token, TokenElevationType, &type, sizeof type, &length) &&
      (type == TokenElevationTypeFull || type == TokenElevationTypeLimited))
    return true;
  PSID administrators = nullptr;
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                0, &administrators))
    return false;
  BOOL member = FALSE;
  const BOOL checked = CheckTokenMembership(nullptr, administrators, &member);
  FreeSid(administrators);
  return checked && member;
}

std::string hex_status(LONG status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// Whether the system trusts the file's signature and the signer is the
// client's publisher. The check reads the file through `file`.
bool signed_by_publisher(HANDLE file, const std::wstring& path) {
  const qv::code_signature signature = qv::verify_code_signature(file, path);
  std::string problem;
  if (signature.status != 0)
    problem = "the installer has no signature the system trusts (" + hex_status(signature.status) + ")";
  else if (!signature.signer || util::wide_to_utf8(*signature.signer) != deployment::installer_publisher)
    problem = "the installer is signed by " + (signature.signer ? util::wide_to_utf8(*signature.signer) : "nobody") +
              ", not by " + deployment::installer_publisher;
  if (problem.empty()) return true;
  log_update(problem + "; not launching it.");
  return false;
}

}  // namespace

std::string windows_system::read_install_path(HKEY hive, REGSAM view) {
  const std::optional<std::wstring> folder = recorded_folder(hive, view);
  if (!folder) return {};
  return util::wide_to_utf8(*folder);
}

int windows_system::get_install_scope() {
  const std::optional<file_identity> running_from = identity_of(executable_folder());
  struct place {
    HKEY hive;
    REGSAM view;
    int scope;
  };
  const place places[] = {
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, 1},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, 1},
      {HKEY_CURRENT_USER, 0, 0},
  };
  bool found = false;
  for (const place& p : places) {
    const std::optional<std::wstring> folder = recorded_folder(p.hive, p.view);
    if (!folder) continue;
    found = true;
    if (*folder == L"?") continue;
    const std::optional<file_identity> recorded = identity_of(*folder);
    if (running_from && recorded && *running_from == *recorded) return p.scope;
  }
  return found ? 2 : 0;
}

void windows_system::get_update(const qv::update_services& services) {
  log_update("Downloading latest installer to perform updates.");
  if (get_install_scope() == 1 && !user_can_elevate()) {
    log_update("Per-machine install and the current user cannot elevate; not launching the installer.");
    if (!told_needs_admin.exchange(true) && services.queue_alert)
      services.queue_alert(get_text_for_key("alert_message_update_needs_admin"));
    return;
  }

  const channel_files files = files_of(update_channel.load());
  std::string log_path = data_directory() + "/installer.log";
  std::replace(log_path.begin(), log_path.end(), '/', '\\');
  // A quotation mark would end the quoted argument early and let the rest of
  // the path become switches of the installer; no Windows path holds one.
  if (log_path.find('"') != std::string::npos) {
    log_update("the installer's log path holds a quotation mark; not launching the installer.");
    return;
  }
  std::string temp = get_temp_directory();
  temp.erase(std::remove(temp.begin(), temp.end(), '"'), temp.end());
  if (temp.empty()) {
    // Without it the installer would land in (and start from) the current folder.
    log_update("no temporary folder; not downloading the installer.");
    return;
  }
  // A folder of its own that only the user may enter: nobody else can put a
  // file there or swap the download before it is opened below. It goes, with
  // the installer, on every failure.
  std::optional<qv::private_download_folder> folder = qv::private_download_folder::create(temp, "quorvel-update-");
  if (!folder) {
    log_update("no folder for the installer; not downloading it.");
    return;
  }
  const std::string installer = folder->path() + "/" + files.file_name;

  if (!services.download || !services.download(files.download_path, installer)) {
    debug_log::write("[windows_system:get_update]    failed to download installer. ", LOG_ERRORS);
    return;
  }

  const int scope = get_install_scope();
  std::string scope_switch;
  if (scope == 0)
    scope_switch = "/CURRENTUSER ";
  else if (scope == 1)
    scope_switch = "/ALLUSERS ";
  else
    debug_log::write("[system:get_update] install scope could not be determined; leaving it to the installer",
                     LOG_SERVICE);

  const std::string command =
      "\"" + installer + "\" " + scope_switch + "/SUPPRESSMSGBOXES /VERYSILENT /NORESTART /LOG=\"" + log_path + "\"";
  std::wstring program, line;
  try {
    program = util::utf8_to_wide(installer);
    line = util::utf8_to_wide(command);
  } catch (const std::range_error&) {
    log_update("the installer's path is not valid text; not launching the installer.");
    return;
  }
  // The program is named on its own, by its full path, so the command
  // line's parsing or the current folder can never choose another one.
  std::replace(program.begin(), program.end(), L'/', L'\\');

  // The file checked is the file started: opened once, sharing only reading,
  // so from the check until the process has started nobody can write,
  // replace or delete it.
  const unique_handle held(CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held) {
    log_update("the downloaded installer cannot be opened (" + std::to_string(GetLastError()) + "); not launching it.");
    return;
  }
  if (!signed_by_publisher(held.get(), program)) return;

  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    debug_log::write("[windows_system:get_update] Error starting updater: " + std::to_string(GetLastError()),
                     LOG_ERRORS);
    return;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // The installer runs from it.
  folder->keep();
  log_update("Auto update installer downloaded and installer running.");
}

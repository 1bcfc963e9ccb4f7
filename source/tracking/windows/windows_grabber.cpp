// The Windows grabber: foreground process and window, versions, user and machine.
#include "tracking/windows/windows_grabber.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/debug_log.h"
#include "core/text_util.h"
#include "core/utf.h"
#include "core/windows/com_ptr.h"
#include "core/windows/last_error_text.h"
#include "core/windows/unique_bstr.h"
#include "core/windows/unique_handle.h"
#include "tracking/windows/whole_characters.h"
#include "tracking/windows/windows_extended_info_grabber_factory.h"

namespace qv {
namespace {

int com_user_count = 0;

// The foreground window and process last named, and whether that process
// shows other applications' windows.
struct host_check {
  HWND window = nullptr;
  DWORD pid = 0;
  bool host = false;
};

struct hosted_search {
  DWORD host;
  DWORD answer;
};

std::string hres(HRESULT hr) { return std::to_string(hr); }

// Every text here comes out of a buffer of fixed size, so may be cut.
std::string text_of(const wchar_t* buffer) { return util::wide_to_utf8(whole_characters(buffer)); }

std::string wmi_or(const std::string& query, const std::string& property, const char* fallback) {
  std::string value = windows_grabber::query_wmi(query, property);
  return util::is_blank(value) ? fallback : value;
}

// Undoes the query's own COM set-up after every object it made is released.
class com_scope {
 public:
  com_scope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
      initialized_ = true;
    else
      debug_log::write("[windows_grabber]Failed to initialize COM library. Error code = " + hres(hr), LOG_WARNINGS);
  }
  ~com_scope() {
    if (initialized_) CoUninitialize();
  }
  com_scope(const com_scope&) = delete;
  com_scope& operator=(const com_scope&) = delete;

 private:
  bool initialized_ = false;
};

}  // namespace

windows_grabber::windows_grabber() : grabber(std::make_unique<windows_extended_info_grabber_factory>()) {
  debug_log::write("[windows_grabber]ctor", LOG_CDTOR);
  if (com_user_count != 0) {
    ++com_user_count;
    return;
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    debug_log::write("[windows_grabber]Failed to initialize COM library. Error code = " + hres(hr), LOG_WARNINGS);
    return;
  }
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                            nullptr, EOAC_NONE, nullptr);
  if (FAILED(hr)) {
    debug_log::write("[windows_grabber]Failed to initialize security. Error code = " + hres(hr), LOG_WARNINGS);
    CoUninitialize();
    return;
  }
  com_user_count = 1;
}

windows_grabber::~windows_grabber() {
  debug_log::write("[windows_grabber]dtor", LOG_CDTOR);
  // A grabber whose set-up failed holds nothing to give back.
  if (com_user_count > 0 && --com_user_count == 0) CoUninitialize();
}

int windows_grabber::com_users() { return com_user_count; }

std::string windows_grabber::get_process_id() { return std::to_string(get_active_process_id()); }

std::string windows_grabber::get_process_name_wmi(const std::string& /*unused*/) {
  return get_process_name_or_filename_wmi(false);
}

std::string windows_grabber::get_process_name() {
  std::string name = get_process_name_or_filename(false);
  if (util::is_blank(name)) name = get_process_name_or_filename_wmi(false);
  return name;
}

std::string windows_grabber::get_process_path() { return get_process_name_or_filename(true); }

std::uint32_t windows_grabber::get_active_process_id() {
  const HWND window = GetForegroundWindow();
  if (!window) return 0;
  DWORD pid = 0;
  if (GetWindowThreadProcessId(window, &pid) == 0)
    debug_log::write("[windows_grabber::get_active_process_id] GetWindowThreadProcessId failed : " +
                         GetLastErrorAsString() + " PID: " + std::to_string(pid),
                     LOG_ERRORS);
  // Asked several times a pass. A process keeps its name while it has a
  // window, so the window and process looked at last need no second look
  // at the name; a name not found is asked for again.
  thread_local host_check last;
  if (window != last.window || pid != last.pid) {
    const std::string name = get_process_name_by_id(pid);
    const bool host =
        util::equals_lower_ascii(name, "applicationframehost.exe") || util::equals_lower_ascii(name, "wsahost.exe");
    last = name.empty() ? host_check{} : host_check{window, pid, host};
  }
  if (last.host) {
    hosted_search search{pid, pid};
    EnumChildWindows(window, &windows_grabber::find_hosted_process, reinterpret_cast<LPARAM>(&search));
    return search.answer;
  }
  return pid;
}

BOOL windows_grabber::find_hosted_process(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<hosted_search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(child, &pid);
  if (pid != search->host) search->answer = pid;
  return TRUE;  // the last child of another process wins
}

std::string windows_grabber::get_process_name_by_id(std::uint32_t pid) {
  unique_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process) return "";
  HMODULE module = nullptr;
  DWORD needed = 0;
  if (K32EnumProcessModules(process.get(), &module, sizeof(module), &needed)) {
    // Asked twice on every pass: on the stack, not the heap.
    wchar_t name[MAX_PATH];
    name[0] = L'\0';  // the call ends what it copies with a zero
    K32GetModuleBaseNameW(process.get(), module, name, MAX_PATH);
    return text_of(name);
  }
  return query_wmi("SELECT * FROM Win32_Process WHERE ProcessID=" + std::to_string(pid), "name");
}

std::string windows_grabber::get_process_name_or_filename(bool full_path) {
  unique_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, get_active_process_id()));
  if (!process) return "";
  HMODULE module = nullptr;
  DWORD needed = 0;
  if (!K32EnumProcessModules(process.get(), &module, sizeof(module), &needed))
    return get_process_name_or_filename_wmi(full_path);  // another bitness, or protected
  wchar_t buffer[MAX_PATH];
  buffer[0] = L'\0';
  if (full_path) {
    if (K32GetModuleFileNameExW(process.get(), module, buffer, MAX_PATH))
      debug_log::write("[windows_grabber:get_process_name_or_filename]GetModuleFileNameEx result = " + text_of(buffer),
                       LOG_DEBUG_STATEMENTS);
    else
      debug_log::write(
          "[windows_grabber:get_process_name_or_filename]GetModuleFileNameEx GetLastError = " + GetLastErrorAsString(),
          LOG_ERRORS);
  } else {
    if (K32GetModuleBaseNameW(process.get(), module, buffer, MAX_PATH))
      debug_log::write("[windows_grabber:get_process_name_or_filename]GetModuleBaseName result = " + text_of(buffer),
                       LOG_DEBUG_STATEMENTS);
    else
      debug_log::write(
          "[windows_grabber:get_process_name_or_filename]GetModuleBaseName GetLastError = " + GetLastErrorAsString(),
          LOG_ERRORS);
  }
  return text_of(buffer);
}

std::string windows_grabber::get_process_name_or_filename_wmi(bool full_path) {
  const std::string answer =
      query_wmi("SELECT * FROM Win32_Process WHERE ProcessID=" + std::to_string(get_active_process_id()),
                full_path ? "executablepath" : "name");
  debug_log::write("[windows_grabber]:get_process_name_or_filename_wmi " + answer, LOG_USER_4);
  return answer;
}

std::string windows_grabber::get_file_version(bool own) {
  const std::string fallback = "2.0.0.0";
  std::wstring file;
  if (own) {
    std::vector<wchar_t> path(MAX_PATH, L'\0');
    GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    // The bare name: the version calls find it in the application's folder.
    file = path.data();
    if (auto cut = file.find_last_of(L'\\'); cut != std::wstring::npos) file.erase(0, cut + 1);
  } else {
    try {
      file = util::utf8_to_wide(get_process_name_or_filename(true));
    } catch (const std::range_error&) {
      return fallback;  // a path with a lone surrogate names no file we can ask about
    }
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return fallback;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return fallback;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return fallback;
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(fixed->dwProductVersionMS >> 16),
                static_cast<int>(fixed->dwProductVersionMS & 0xFFFF), static_cast<int>(fixed->dwProductVersionLS >> 16),
                static_cast<int>(fixed->dwProductVersionLS & 0xFFFF));
  return text;
}

std::string windows_grabber::get_window_title() {
  const HWND window = GetForegroundWindow();
  const HWND owner = window ? GetWindow(window, GW_OWNER) : nullptr;
  // Asked on every pass: buffers on the stack, not the heap.
  wchar_t owner_title[1024];
  wchar_t title[1024];
  owner_title[0] = title[0] = L'\0';  // the call ends what it copies with a zero
  // A modal dialog in front of its disabled owner: the owner's title counts.
  if (owner && !IsWindowEnabled(owner)) GetWindowTextW(owner, owner_title, 1024);
  if (window) GetWindowTextW(window, title, 1024);
  const std::string owners = text_of(owner_title);
  return owners.empty() ? text_of(title) : owners;
}

std::string windows_grabber::get_user_name() {
  std::vector<wchar_t> buffer(UNLEN + 1, L'\0');
  DWORD size = UNLEN + 1;
  std::string name;
  if (GetUserNameW(buffer.data(), &size) == 1) {
    name = text_of(buffer.data());
    debug_log::write("[windows_grabber]user_name: " + name, LOG_USER_4);
  } else {
    debug_log::write("[windows_grabber]user_name: " + GetLastErrorAsString(), LOG_USER_4);
  }
  if (name == "SYSTEM") {
    // Running under the system account: the user is the console session's.
    LPWSTR session_user = nullptr;
    DWORD bytes = 0;
    if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), WTSUserName,
                                    &session_user, &bytes) &&
        session_user) {
      name = text_of(session_user);
      debug_log::write("[windows_grabber]wts_user_name: " + name, LOG_USER_4);
    } else {
      // No console session (a switch in progress): the account stays named.
      debug_log::write("[windows_grabber]wts_user_name: " + GetLastErrorAsString(), LOG_USER_4);
    }
    WTSFreeMemory(session_user);
  }
  return name;
}

std::string windows_grabber::get_computer_name() {
  std::vector<wchar_t> buffer(MAX_COMPUTERNAME_LENGTH + 2, L'\0');
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(buffer.data(), &size);
  return text_of(buffer.data());
}

std::string windows_grabber::get_manufacturer() {
  return wmi_or("SELECT * FROM Win32_ComputerSystem", "manufacturer", "Windows Computer");
}

std::string windows_grabber::get_system_type() {
  return wmi_or("SELECT * FROM Win32_ComputerSystem", "systemtype", "Windows OS");
}

std::string windows_grabber::get_model() {
  return wmi_or("SELECT * FROM Win32_ComputerSystem", "model", "Desktop Client");
}

std::string windows_grabber::get_os_version() {
  return wmi_or("SELECT * FROM Win32_OperatingSystem", "version", "Windows");
}

std::string windows_grabber::query_wmi(const std::string& query, const std::string& property) {
  const std::string attempt =
      "[windows_grabber:query_wmi] Attempting query \"" + query + "\" for property \"" + property + "\"";
  const auto fail = [&](const std::string& line) {
    debug_log::write(line, LOG_ERRORS);
    debug_log::write(attempt, LOG_ERRORS);
    return std::string();
  };

  com_scope com;  // declared first: uninitialises after the objects below are released
  com_ptr<IWbemLocator> locator;
  com_ptr<IWbemServices> services;
  com_ptr<IEnumWbemClassObject> enumerator;

  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.put_void());
  if (FAILED(hr))
    return fail("[windows_grabber:CoCreateInstance]Failed to create IWbemLocator object. hres: " + hres(hr));

  hr = locator->ConnectServer(unique_bstr(L"ROOT\\CIMV2").get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                              services.put());
  if (FAILED(hr)) return fail("[windows_grabber::locator->ConnectServer]Could not connect. hres: " + hres(hr));

  hr = services->ExecQuery(unique_bstr(L"WQL").get(), unique_bstr(util::utf8_to_wide(query)).get(),
                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, enumerator.put());
  if (FAILED(hr)) return fail("[windows_grabber::service->ExecQuery] Query for processes failed. hres: " + hres(hr));

  const std::wstring name = util::utf8_to_wide(property);
  std::string value;
  for (int read = 0; read < 50; ++read) {
    com_ptr<IWbemClassObject> object;
    ULONG returned = 0;
    hr = enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.put(), &returned);
    if (FAILED(hr)) return fail("[windows_grabber::pEnumerator] Query for processes failed.hres:  " + hres(hr));
    if (returned == 0) break;
    VARIANT field;
    VariantInit(&field);
    hr = object->Get(name.c_str(), 0, &field, nullptr, nullptr);
    if (FAILED(hr) || field.vt != VT_BSTR || field.bstrVal == nullptr) {
      VariantClear(&field);
      return fail("[windows_grabber::pclsObj->Get]Query for processes failed. hres: " + hres(hr));
    }
    value = util::wide_to_utf8(std::wstring_view(field.bstrVal, SysStringLen(field.bstrVal)));
    VariantClear(&field);
  }
  return value;
}

}  // namespace qv

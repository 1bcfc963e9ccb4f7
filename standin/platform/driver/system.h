// The system: COM, process creation, code pages, the session and token, the
// registry, WMI, the crash reporter, code signing, trusted roots, data
// protection and sockets.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/windows_types.h"

struct HKEY__;

namespace platform::driver {

// ---- COM
struct com_security_settings {
  LONG auth_service_count;
  DWORD authn_level;
  DWORD imp_level;
  DWORD capabilities;
};
// CoInitializeEx calls the calling thread has not yet undone.
int com_initializations();
// What CoInitializeSecurity set, once it succeeded.
std::optional<com_security_settings> com_security();
// Live COM objects of the stand-in (locators, services, enumerators, ...).
long live_com_objects();

// ---- Process creation
struct created_process {
  std::wstring application_name;
  std::wstring command_line;
  std::wstring program;  // the file it named
  bool inherit_handles = false;
  DWORD creation_flags = 0;
  std::wstring current_directory;
  bool started = false;  // false: the call failed (no such file)
};
std::vector<created_process> created_processes();
// A started program (by its place in created_processes()) exits with the
// code; its waiters wake. False when it did not start, a real program
// stands for it, or it has ended.
bool finish_created_process(std::size_t index, DWORD exit_code);
// From now on CreateProcessW runs this real program for every program it
// starts, with the arguments of the command line (the whole line is in the
// environment variable QV_CREATED_COMMAND_LINE).
void run_created_processes_with(const std::string& program);
// Waits for the programs started so; their exit codes (-1: killed).
std::vector<int> wait_for_created_processes();

// ---- Code pages
// The ANSI code page (GetACP): 65001 (UTF-8, the default) or 1252.
void set_ansi_code_page(UINT code_page);

// ---- The session
void set_user_name(const std::string& name);                  // GetUserNameW ("user")
void set_computer_name(const std::string& name);              // GetComputerNameW ("QUORVEL-PC")
void set_session(DWORD session_id, const std::string& user);  // session 1 is "user"
void remove_session(DWORD session_id);
void set_console_session(DWORD session_id);  // 0xFFFFFFFF: none attached
// The tick count (GetTickCount) of the last input; by default input is now.
void set_last_input_tick(DWORD tick_count);
// The session ends as Windows ends it at log-off or shut-down: every
// top-level window of the program is sent WM_QUERYENDSESSION with `flags`
// (ENDSESSION_LOGOFF, ...; 0 for a shut-down), then, when none refused,
// WM_ENDSESSION with TRUE; when one refused, those asked get it with FALSE.
// Each send waits until the window's thread has handled it. The process is
// not ended here: a test may kill it, as the system may, once this returns.
struct session_end {
  std::size_t windows = 0;  // the program's top-level windows asked
  bool refused = false;
};
session_end end_session(LPARAM flags = 0);

// ---- The access token
enum class token_elevation { default_token, full, limited };
void set_token(token_elevation elevation, bool administrator);

// ---- The registry (kept in the sandbox's registry file)
enum class registry_view { native, wow64_32 };
void set_registry_string(HKEY__* hive, const std::string& key, const std::string& name, const std::string& text,
                         registry_view view = registry_view::native);
void set_registry_dword(HKEY__* hive, const std::string& key, const std::string& name, DWORD number,
                        registry_view view = registry_view::native);
// Any type; strings as UTF-8, multi-strings joined by zero bytes.
void set_registry_value(HKEY__* hive, const std::string& key, const std::string& name, DWORD type,
                        const std::string& data, registry_view view = registry_view::native);
void create_registry_key(HKEY__* hive, const std::string& key, registry_view view = registry_view::native);
void delete_registry_key(HKEY__* hive, const std::string& key, registry_view view = registry_view::native);

// ---- WMI
using wmi_value = std::variant<std::string, std::int32_t>;
// Property name -> value; nullopt is a property without a value (VT_NULL),
// a name that is not there is no property of the object (WBEM_E_NOT_FOUND).
using wmi_instance = std::map<std::string, std::optional<wmi_value>>;
// Replaces a class's objects (Win32_Process always lists the process table).
void set_wmi_instances(const std::string& class_name, std::vector<wmi_instance> instances);
void remove_wmi_class(const std::string& class_name);

// ---- Crash reporter
struct crash_reporter_call {
  std::string call;
  std::string value;  // the text or number passed, UTF-8
};
std::vector<crash_reporter_call> crash_reporter_calls();

// ---- Code signing
// The bytes with an embedded signature by `publisher` (the common name of
// the signing certificate) after them, as a signing tool writes a signed
// program: WinVerifyTrust trusts the result while no byte of it changes.
std::string sign_code(std::string_view bytes, const std::string& publisher);

// The machine's trusted roots: adds a PEM certificate to the system store,
// which starts as the public roots.
void trust_root_certificate(const std::string& pem);

// Per-user data protection (CryptProtectData / CryptUnprotectData): the
// file that holds the user's key, under the root. Tests check its rights, or
// damage it; a blob made under another root does not open.
std::string data_protection_key_path();

// ---- Sockets
// Whether another user's program that binds 127.0.0.1:<port> with
// SO_REUSEADDR would get the port, by Windows' rules: not from a socket of
// this process that listens there with SO_EXCLUSIVEADDRUSE or without
// SO_REUSEADDR; yes from one that listens with SO_REUSEADDR. A port this
// process does not listen on answers as this system's bind does.
bool another_user_can_bind(std::uint16_t port);

}  // namespace platform::driver

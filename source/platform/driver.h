// The test driver of the platform stand-in: sets the desktop's state and
// injects failures. Only tests and tools include this; production code never.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/windows_types.h"

struct HKEY__;

namespace platform::driver {

// The sandbox folder everything of the stand-in lives under (UTF-8). The
// default comes from QV_PLATFORM_ROOT, else a folder under the home folder.
void set_root(const std::string& utf8_path);
std::string root();

// Makes the named call fail with `code` (a last-error value or an HRESULT,
// whichever the call reports) for its next `times` calls; times < 0: until
// cleared; the first `after` calls still succeed. Names are the calls' own,
// e.g. "GetTempPathW"; methods of COM interfaces are "Interface::Method".
void fail(std::string_view call, std::int64_t code, int times = -1, int after = 0);
void clear_failure(std::string_view call);

// Makes a query answer the given text instead of the sandbox's default:
// "SHGetKnownFolderPath" (local application data), "GetTempPathW",
// "GetModuleFileNameW".
void answer(std::string_view call, std::wstring text);

// Runs the hook at the start of each call of that name, where the call
// looks for an injected failure (before any lock of the file, process and
// signing calls); calls the hook makes run no hooks. Tests use it to act
// between two calls of the client. Null removes it.
void before_call(std::string_view call, std::function<void()> hook);

// Forgets every answer, injected failure and hook.
void reset_calls();

// The wall clock: frozen at a moment, moved, or back to the real clock. Its
// 100-ns ticks reach past the year 3000, which nanosecond clocks do not.
using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using file_time = std::chrono::sys_time<ticks>;
void freeze_clock(file_time at);
void advance_clock(std::chrono::nanoseconds by);
void unfreeze_clock();

// The millisecond tick count (GetTickCount64; GetTickCount is its low 32 bits).
void freeze_tick_count(ULONGLONG milliseconds);
void unfreeze_tick_count();

// The machine's time zone, as a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3".
void set_time_zone(const std::string& posix_rule);

// Sleep calls the hook instead of waiting (null: real waits again). Tests use
// it to skip waits and to change the desktop while the client waits.
void set_sleep_hook(std::function<void(DWORD milliseconds)> hook);

// Back to an empty desktop: no windows, processes, version resources,
// accessibility trees, DDE servers and objects, recorded calls or open
// handles; the default user, computer, session, token, WMI data, COM
// security and ANSI code page; the calling thread outside COM.
void reset_desktop();

// ---- Handles
std::size_t open_handles();  // kernel and registry handles not yet closed
void close_all_handles();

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

// ---- Processes and version resources
enum class process_access {
  full,        // opens, modules readable
  no_modules,  // opens, module enumeration fails (another bitness)
  denied,      // protected: only limited queries open it; WMI hides its path
};
struct process {
  DWORD pid = 0;
  std::string image_name{};  // "notepad.exe"
  std::string path{};        // system form ('/' turns into '\')
  process_access access = process_access::full;
};
void add_process(const process& p);  // replaces a process with the same pid
void remove_process(DWORD pid);

struct file_version {
  WORD major, minor, build, revision;
};
// Gives the file (system path, any case) a version resource.
void set_file_version(const std::string& path, file_version product, file_version file);
void remove_file_version(const std::string& path);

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
// From now on CreateProcessW runs this real program for every program it
// starts, with the arguments of the command line (the whole line is in the
// environment variable QV_CREATED_COMMAND_LINE).
void run_created_processes_with(const std::string& program);
// Waits for the programs started so; their exit codes (-1: killed).
std::vector<int> wait_for_created_processes();

// ---- Windows of other applications
struct window {
  DWORD pid = 0;
  DWORD thread_id = 0;  // 0: one thread per process
  std::string title{};  // the window text; an edit control's contents
  std::string class_name{};
  HWND owner = nullptr;
  HWND parent = nullptr;  // null: a top-level window
  bool enabled = true;
};
// The new window comes after its siblings. Null when the parent does not exist.
HWND add_window(const window& w);
void remove_window(HWND window);          // with its children
void set_foreground_window(HWND window);  // null: nothing in front
// Called after every window call (GetForegroundWindow, GetWindowThreadProcessId,
// GetWindowTextW, GetWindow, IsWindowEnabled, SendMessageW, ...) on the
// calling thread, with the call's name and the window it was about
// (GetForegroundWindow: the one it answered). It runs outside the desktop's
// lock, so it may change the desktop between two calls of the client, as a
// user switching windows would; window calls made inside it do not call it
// again. Null: none. reset_desktop() removes it.
using window_call_hook = std::function<void(std::string_view call, HWND window)>;
void set_window_call_hook(window_call_hook hook);
void set_window_title(HWND window, const std::string& title);
void set_window_enabled(HWND window, bool enabled);
std::wstring window_text(HWND window);
struct sent_message {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  std::wstring text;  // WM_SETTEXT's text
};
std::vector<sent_message> sent_messages();

// An edit control of another application: Enter (WM_KEYDOWN with VK_RETURN)
// opens its text, as a browser's address control does.
void make_address_control(HWND control);
std::vector<std::wstring> opened_addresses(HWND control);  // in order

// ---- Accessibility trees of other applications' windows
struct accessible {
  std::string id{};  // names the element for accessible_value and changes
  enum class element_kind {
    element,       // an object with IAccessible
    simple_child,  // no object: its parent answers for it by child id
    other_object,  // an object without IAccessible
  };
  element_kind kind = element_kind::element;
  LONG role = 0;                           // ROLE_SYSTEM_*
  std::optional<std::wstring> role_text{};  // the role answered as this text
  DWORD state = 0;                         // STATE_SYSTEM_* bits
  std::optional<std::wstring> name{};
  std::optional<std::wstring> value{};
  bool value_settable = false;  // put_accValue works
  // The value is the window's address bar (set_address_bar): typing shows
  // in it, setting it changes the bar's text.
  bool address_bar = false;
  bool ia2 = false;            // a service provider that gives IAccessible2
  bool editable_text = false;  // with ia2: IAccessibleEditableText
  std::vector<accessible> children{};
  // A hostile window's bulk, far deeper or wider than a tree could be stored:
  // after `children`, `width` more child elements, each a pane with `width`
  // panes of its own, down to `levels` levels below this element. They are
  // made only as the client asks for them and are not kept.
  struct generated {
    LONG width = 0;
    LONG levels = 0;
  };
  generated bulk{};
};
// The window's element (what OBJID_WINDOW gives). Objects handed out before
// keep the old tree.
void set_accessible_tree(HWND window, const accessible& root);
// A browser window as the common browsers show it: a toolbar holding a
// focusable address bar (id "address", IAccessible2 editable text) that
// shows `address`.
void give_address_bar(HWND window, const std::string& address);
// The element's value now; nullopt for no such element or no value.
std::optional<std::wstring> accessible_value(HWND window, const std::string& id);
struct accessible_change {
  HWND window;
  std::string id;
  std::string call;  // "IAccessible::put_accValue" or "IAccessibleEditableText::replaceText"
  std::wstring value;  // the value after the change
};
std::vector<accessible_change> accessible_changes();

// ---- DDE servers of other applications
struct dde_server {
  std::string service;  // matched without regard to case, as DDE names are
  std::string topic;
  // Item -> the bytes of the reply, as the server sends them (a CF_TEXT
  // reply in the ANSI code page, its zero included or not).
  std::map<std::string, std::string> items{};
  UINT format = 1;            // the one clipboard format it answers (CF_TEXT)
  DWORD reply_ms = 0;         // how long it takes to answer a request
  bool accepts_connections = true;
};
void add_dde_server(const dde_server& server);  // replaces one of the same service and topic
void remove_dde_server(const std::string& service, const std::string& topic);
struct dde_request {
  std::wstring service;
  std::wstring topic;
  std::wstring item;
  UINT format;
  UINT type;
  DWORD timeout;
};
std::vector<dde_request> dde_requests();
// DDE objects the client made and has not freed itself: instances, string
// handles, conversations and data handles.
std::size_t open_dde_objects();
// Objects a DdeUninitialize had to free for the client (it frees what the
// instance still held, as the system does).
std::size_t dde_objects_left_to_uninitialize();

// ---- Code pages
// The ANSI code page (GetACP): 65001 (UTF-8, the default) or 1252.
void set_ansi_code_page(UINT code_page);

// ---- Keyboard input and the browser's address bar
struct key_event {
  WORD vk;
  WORD scan;
  DWORD flags;
};
struct input_batch {
  HWND target;  // the window in front when the call was made
  std::vector<key_event> events;
};
std::vector<input_batch> sent_input();  // one batch per SendInput call
// The layout's answer for a character (-1: no key), over the US layout.
void set_key(wchar_t character, SHORT answer);
// Gives the window an address bar holding the text: Ctrl+L selects it,
// typed characters replace the selection or add to it, Enter opens it.
void set_address_bar(HWND window, const std::string& text);
std::wstring address_bar_text(HWND window);
std::vector<std::wstring> navigations(HWND window);  // what Enter opened, in order

// ---- The session
void set_user_name(const std::string& name);                  // GetUserNameW ("user")
void set_computer_name(const std::string& name);              // GetComputerNameW ("QUORVEL-PC")
void set_session(DWORD session_id, const std::string& user);  // session 1 is "user"
void remove_session(DWORD session_id);
void set_console_session(DWORD session_id);  // 0xFFFFFFFF: none attached
// The tick count (GetTickCount) of the last input; by default input is now.
void set_last_input_tick(DWORD tick_count);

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

// The desktop and the other applications on it: their processes and version
// resources, windows, accessibility trees and DDE servers.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_types.h"

namespace platform::driver {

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
  LONG role = 0;                            // ROLE_SYSTEM_*
  std::optional<std::wstring> role_text{};  // the role answered as this text
  DWORD state = 0;                          // STATE_SYSTEM_* bits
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
  std::string call;    // "IAccessible::put_accValue" or "IAccessibleEditableText::replaceText"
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
  UINT format = 1;     // the one clipboard format it answers (CF_TEXT)
  DWORD reply_ms = 0;  // how long it takes to answer a request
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

}  // namespace platform::driver

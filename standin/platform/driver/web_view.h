// The embedded web view: the runtime (installed or not, how creation turns
// out, the controller interfaces it offers), the order in which completions
// and events reach the program, the page's side (script answers, navigation
// results, what the page posts, where it navigates, the windows it opens) and
// what the program did to each web view. The page is the in-process fake
// engine's: a document per load, recording the registered scripts that ran
// at its creation and the scripts run in it.
// Part of the test driver (platform/driver.h); production code never includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview2.h"
#include "platform/windows_types.h"

namespace platform::driver {

// ---- A real browser in place of the fake
// Headless Chromium (QUORVEL_CHROMIUM, else Debian's chromium-headless-shell);
// nullopt when there is none. QUORVEL_WEB_VIEW_ENGINE=chromium chooses it
// for a whole process; a reset goes back to the fake (or to that choice).
std::optional<std::filesystem::path> chromium_binary();
// From now until the next reset; false (the fake stays) without a browser.
bool use_chromium_web_view_engine();
// The page as shown, as a PNG file; false without the real browser.
bool save_web_view_screenshot(const std::filesystem::path& png, std::optional<std::size_t> view = std::nullopt);
// A real left click at a point of the page, in CSS pixels from its top left.
bool click_web_view(double x, double y, std::optional<std::size_t> view = std::nullopt);
// A script's JSON answer in the page, as ExecuteScript would give it, for
// reading what the page shows; nullopt without the real browser.
std::optional<std::string> evaluate_in_web_view(const std::string& script,
                                                std::optional<std::size_t> view = std::nullopt);
// The browser processes running now, one per environment still in use.
std::vector<int> chromium_browser_processes();

// ---- The runtime (the fake's)
// Installed by default; without it the version query and environment
// creation answer HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
void install_web_view_runtime(std::wstring version = L"131.0.2903.112");
void remove_web_view_runtime();
// The runtime's installer (MicrosoftEdgeWebview2Setup.exe, started by
// CreateProcessW and still running) installs the runtime, or not, and ends
// with the exit code. False when no such process runs.
bool bootstrapper_installs_runtime(DWORD exit_code = 0, bool installs = true);

enum class web_view_step { environment, controller, script_registration };
// The step's completion carries `result` (and no object) for its next
// `times` creations; times < 0: until cleared with S_OK. A call that fails
// at once is driver::fail("CreateCoreWebView2EnvironmentWithOptions") or
// fail("ICoreWebView2Environment::CreateCoreWebView2Controller").
void fail_web_view_step(web_view_step step, HRESULT result, int times = -1);
// The newest controller interface new controllers offer: 1 (an older
// runtime: no ICoreWebView2Controller2 or 3), 2 or 3 (the default).
void offer_web_view_controller(int version);

// ---- Completions and events
// Held, they wait in order (each named by what it is) until released; each
// released one is posted to its thread and runs when that thread dispatches
// its messages. Not held (the default), they are posted at once.
void hold_web_view_deliveries(bool hold = true);
std::vector<std::string> held_web_view_deliveries();
bool release_web_view_delivery(std::size_t index = 0);  // false: none there, or its thread is gone
std::size_t release_web_view_deliveries();
// Posted and not yet dispatched by their thread.
std::size_t undispatched_web_view_deliveries();

// ---- The page
// ExecuteScript's answers by the script's exact text; others answer the
// default ("null"). A failure answers its HRESULT and no JSON.
void answer_web_view_script(std::wstring script, std::wstring json);
void fail_web_view_script(std::wstring script, HRESULT result);
void set_default_web_view_script_answer(std::wstring json);
// Loading this exact address fails with the status (the runtime then shows
// its error page); every other address loads.
void fail_web_view_navigation(std::wstring uri, COREWEBVIEW2_WEB_ERROR_STATUS status);

// What the page does, in the newest web view (or the one given, counted
// from 0 in creation order). False when that web view is closed or missing.
// A message from the top document carries its address as its source; a
// frame's never reaches the web view's handlers.
bool page_posts_web_message(std::wstring json, std::optional<std::uint64_t> document = std::nullopt,
                            std::optional<std::size_t> view = std::nullopt);
bool page_navigates(std::wstring uri, bool user_initiated = false, std::optional<std::size_t> view = std::nullopt);
bool page_loads_frame(std::wstring uri, std::optional<std::size_t> view = std::nullopt);
bool page_opens_window(std::wstring uri, bool user_initiated = true, std::optional<std::size_t> view = std::nullopt);

struct web_view_document {
  std::uint64_t id;
  std::wstring uri;
  bool top;                                       // false: a frame of the top document it was loaded in
  std::uint64_t parent;                           // a frame's top document
  std::wstring html;                              // NavigateToString's text
  bool error_page;                                // the runtime's page for a failed load
  bool current;                                   // still shown
  std::vector<std::wstring> scripts_at_creation;  // the registered scripts' texts, in the order they ran
  std::vector<std::wstring> scripts_executed;     // ExecuteScript's, in order
};
std::vector<web_view_document> web_view_documents(std::optional<std::size_t> view = std::nullopt);

// ---- What the program did
struct web_view_environment {
  DWORD thread;
  std::optional<std::wstring> browser_folder;  // nullopt: null was passed
  std::optional<std::wstring> user_data_folder;
};
std::vector<web_view_environment> web_view_environments();

struct web_view_script {
  std::wstring id;
  std::wstring text;
  bool registered;  // its completion reached the program: documents made from now run it
  bool removed;
};

struct web_view_navigation {
  enum class kind { navigate, string, reload, page, frame };
  std::uint64_t id;
  kind how;
  std::wstring uri;
  bool user_initiated;
  bool cancelled;  // by a NavigationStarting handler
  bool completed;  // NavigationCompleted was raised
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure;
};

struct web_view_message {
  std::wstring source;
  std::wstring json;
  bool delivered;  // raised WebMessageReceived
};

struct web_view_window_request {
  std::wstring uri;
  bool user_initiated;
  bool handled;  // a handler set Handled: nothing opened
};

struct web_view_settings {
  bool scripts = true;
  bool web_messages = true;
  bool script_dialogs = true;
  bool status_bar = true;
  bool dev_tools = true;
  bool context_menus = true;
  bool host_objects = true;
  bool zoom_control = true;
  bool built_in_error_page = true;
};

struct web_view_record {
  HWND parent;
  DWORD thread;
  int controller_version;
  bool closed;
  // The controller.
  bool visible;
  RECT bounds;
  std::vector<RECT> bounds_set;      // every put_Bounds, in order
  std::vector<bool> visibility_set;  // every put_IsVisible
  COREWEBVIEW2_COLOR background;
  bool background_set;
  double rasterization_scale;
  bool detects_monitor_scale_changes;
  double zoom;
  int focus_moves;   // MoveFocus calls
  int parent_moves;  // NotifyParentWindowPositionChanged calls
  web_view_settings settings;
  // The web view.
  std::wstring source;
  std::vector<web_view_script> scripts;  // in the order added
  std::vector<web_view_navigation> navigations;
  std::vector<web_view_message> messages_received;
  std::vector<std::wstring> messages_posted;  // PostWebMessageAsJson / AsString (as JSON)
  std::vector<web_view_window_request> window_requests;
};
std::size_t web_view_count();
std::optional<web_view_record> web_view(std::optional<std::size_t> view = std::nullopt);

}  // namespace platform::driver

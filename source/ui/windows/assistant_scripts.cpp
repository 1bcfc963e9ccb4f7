// Scripts in the assistant page: those run now, the page-data script
// registered for every document (one registration at a time, the newest
// counting), and the page's liveness ping with its refresh.
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/ui_event.h"
#include "core/utf.h"
#include "ui/assistant_page_address.h"
#include "ui/webview_cache_manager.h"
#include "ui/windows/host_callback.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }
void log_both(const std::string& line) { debug_log::write(line, LOG_ERRORS | LOG_USER_INTERFACE); }

// The top document is the cached page (whatever its query and fragment).
bool shows_cached_page(ICoreWebView2& web_view) {
  LPWSTR source = nullptr;
  std::string shown;
  if (SUCCEEDED(web_view.get_Source(&source)) && source) shown = util::wide_to_utf8(source);
  if (source) CoTaskMemFree(source);
  return is_address_of_page(shown, assistant_page_url());
}

}  // namespace

bool windows_ui::run_in_page(const std::string& script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  // Meant for the page, never for a document shown in its place.
  if (!shows_cached_page(*webViewWindow.get())) {
    log_ui("[windows_ui]ASSISTANT: the assistant page is not shown; script dropped");
    return false;
  }
  const std::wstring text = util::utf8_to_wide(script);
  const HRESULT result = webViewWindow->ExecuteScript(text.c_str(), handler);
  if (FAILED(result)) {
    log_both("[windows_ui]ASSISTANT: ExecuteScript could not be issued, hr " + hresult_text(result));
    return false;
  }
  return true;
}

void windows_ui::send_javascript_to_assistant_webview(const std::string& script) {
  log_ui("[windows_ui:ASSISTANT]send_javascript_to_assistant_webview: " + script);
  if (!webViewWindow) {
    log_ui("[windows_ui]ASSISTANT: webViewWindow is null");
    return;
  }
  auto done = host_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
      assistant_life, "ExecuteScript's completion", [script](HRESULT result, LPCWSTR json) {
        if (FAILED(result))
          log_both("[windows_ui]ASSISTANT: ExecuteScript failed, hr " + hresult_text(result) + " for: " + script);
        else
          log_ui("[windows_ui]ASSISTANT: ExecuteScript result " +
                 (json ? util::wide_to_utf8(json) : std::string("null")));
        return S_OK;
      });
  run_in_page(script, done.get());
}

void windows_ui::install_key_injection_script() {
  if (!webViewWindow) return;
  if (!key_script_id.empty()) {
    webViewWindow->RemoveScriptToExecuteOnDocumentCreated(key_script_id.c_str());
    key_script_id.clear();
  }
  // An earlier registration still under way is stale from here: its
  // completion removes what it registered.
  const int generation = ++key_script_generation;
  key_script_registering = true;
  auto done = host_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      assistant_life, "the page-data script's registration", [this, generation](HRESULT result, LPCWSTR id) {
        if (generation != key_script_generation) {
          if (SUCCEEDED(result) && id && webViewWindow) webViewWindow->RemoveScriptToExecuteOnDocumentCreated(id);
          return S_OK;
        }
        key_script_registering = false;
        if (SUCCEEDED(result) && id) {
          key_script_id = id;
          log_ui("[windows_ui]ASSISTANT: key injection script registered");
        } else {
          log_both("[windows_ui]ASSISTANT: key injection script registration failed, hr " + hresult_text(result));
        }
        if (navigate_when_registered) {
          navigate_when_registered = false;
          navigate_to_cached_assistant();
        }
        return S_OK;
      });
  const std::wstring script = util::utf8_to_wide(ui::key_injection_script(dark_mode));
  const HRESULT result = webViewWindow->AddScriptToExecuteOnDocumentCreated(script.c_str(), done.get());
  if (FAILED(result)) {
    key_script_registering = false;
    log_both("[windows_ui]ASSISTANT: key injection script could not be issued, hr " + hresult_text(result));
    if (navigate_when_registered) {
      navigate_when_registered = false;
      navigate_to_cached_assistant();
    }
  }
}

void windows_ui::ping_webview() {
  log_ui("[windows_ui:ping_webview]ASSISTANT");
  if (!webViewWindow) {
    log_ui("[windows_ui:ping_webview]ASSISTANT: webViewWindow is null");
    return;
  }
  if (!assistant_ready) return;
  auto answered = host_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
      assistant_life, "the ping's completion", [this](HRESULT result, LPCWSTR json) {
        const std::string text = json ? util::wide_to_utf8(json) : std::string();
        log_ui("[windows_ui:ping_webview]ASSISTANT: hr " + hresult_text(result) + " result " + text);
        if (SUCCEEDED(result) && text == "\"pong\"") return S_OK;
        log_both("[windows_ui:ping_webview]ASSISTANT: ping failed; refreshing the cached assistant");
        assistant_ready = false;
        start_page_refresh(false);  // a later step shows the error page if it fails
        return S_OK;
      });
  if (!shows_cached_page(*webViewWindow.get())) return;
  const HRESULT result = webViewWindow->ExecuteScript(L"QVX.client.ping()", answered.get());
  if (FAILED(result))
    log_both("[windows_ui:ping_webview]ASSISTANT: ExecuteScript could not be issued, hr " + hresult_text(result));
}

bool windows_ui::refresh_assistant_cache() {
  if (!cfg || !cfg->is_authenticated()) {
    // Signed out there is no service copy to fetch: the built-in page.
    log_ui("[windows_ui]ASSISTANT: not signed in; the built-in page replaces the cached one");
    WebviewCacheManager::resetAssistantCacheToBundled();
    ui_event reload;
    reload.type = UI_EVENT_RELOAD_ASSISTANT;
    queue_event(reload);
    return true;
  }
  return WebviewCacheManager::refreshLocalAssistantCache();
}

void windows_ui::start_page_refresh(bool from_tray) {
  page_refresh_for_tray = page_refresh_for_tray || from_tray;
  if (!page_refresh.start([this](const std::atomic<bool>&) { return refresh_assistant_cache(); }))
    log_ui("[windows_ui]ASSISTANT: a page refresh is under way already");
}

void windows_ui::show_finished_shell_work() {
  if (const std::optional<bool> refreshed = page_refresh.take_result()) {
    if (std::exchange(page_refresh_for_tray, false))
      log_ui(std::string("[windows_ui::assistant] refresh assistant: ") + (*refreshed ? "1" : "0"));
    if (!*refreshed) show_load_error_page();
  }
  // The installer's download ends on its own; its result tells nothing more.
  update_install.take_result();
}

}  // namespace qv

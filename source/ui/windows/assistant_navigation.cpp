// What the assistant's web view may show and what reaches it: only the
// cached page and the host's own error page; the page's links to the web go
// to the browser, its windows are never opened, and its messages go to the
// page bridge.
#include <string>
#include <string_view>

#include "core/debug_log.h"
#include "core/text_util.h"
#include "core/utf.h"
#include "ui/assistant_page_address.h"
#include "ui/windows/host_callback.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

void log_ui(const std::string& line) { debug_log::write(line, LOG_USER_INTERFACE); }

constexpr wchar_t load_error_page[] =
    L"<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
    L"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"></head>"
    L"<body style=\"font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; color: #444; "
    L"text-align: center; padding-top: 50px;\">"
    L"<h2>Unable to download Assistant content</h2>"
    L"<p>Please check your internet connection and try again.</p></body></html>";

std::string take_text(LPWSTR text) {
  std::string out = text ? util::wide_to_utf8(text) : std::string();
  if (text) CoTaskMemFree(text);
  return out;
}

bool is_web_address(std::string_view address) {
  return util::starts_with_lower_ascii(address, "http://") || util::starts_with_lower_ascii(address, "https://");
}

}  // namespace

void windows_ui::subscribe_to_page_events() {
  EventRegistrationToken token{};
  auto starting = host_callback<ICoreWebView2NavigationStartingEventHandler>(
      assistant_life, "NavigationStarting", [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (!args) return S_OK;
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::string address = take_text(uri);
        if (is_address_of_page(address, assistant_page_url())) return S_OK;
        if (error_pages_pending > 0 && util::starts_with_lower_ascii(address, "data:")) {
          --error_pages_pending;
          return S_OK;
        }
        args->put_Cancel(TRUE);
        std::uint64_t id = 0;
        if (SUCCEEDED(args->get_NavigationId(&id))) cancelled_navigations.insert(id);
        log_ui("[windows_ui]ASSISTANT: navigation away from the assistant page cancelled: " +
               std::string(document_address_of(address)));
        if (is_web_address(address)) ux_open_url(address);
        return S_OK;
      });
  webViewWindow->add_NavigationStarting(starting.get(), &token);
  auto completed = host_callback<ICoreWebView2NavigationCompletedEventHandler>(
      assistant_life, "NavigationCompleted", [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        on_navigation_completed(args);
        return S_OK;
      });
  webViewWindow->add_NavigationCompleted(completed.get(), &token);
  auto window_requested = host_callback<ICoreWebView2NewWindowRequestedEventHandler>(
      assistant_life, "NewWindowRequested", [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (!args) return S_OK;
        args->put_Handled(TRUE);
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::string address = take_text(uri);
        log_ui("[windows_ui]ASSISTANT: new window refused: " + std::string(document_address_of(address)));
        if (is_web_address(address)) ux_open_url(address);
        return S_OK;
      });
  webViewWindow->add_NewWindowRequested(window_requested.get(), &token);
  auto message = host_callback<ICoreWebView2WebMessageReceivedEventHandler>(
      assistant_life, "WebMessageReceived", [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (!args || !bridge) return S_OK;
        LPWSTR json = nullptr;
        LPWSTR source = nullptr;
        args->get_WebMessageAsJson(&json);
        args->get_Source(&source);
        const std::string text = take_text(json);
        const std::string from = take_text(source);
        bridge->on_web_message_received(text, from);
        return S_OK;
      });
  webViewWindow->add_WebMessageReceived(message.get(), &token);
}

void windows_ui::navigate_to_cached_assistant() {
  if (!webViewWindow) return;
  if (key_script_registering) {
    navigate_when_registered = true;
    return;
  }
  // The page's file address, percent-encoded as the document reports it.
  const std::wstring address = util::utf8_to_wide(assistant_page_url());
  const HRESULT result = webViewWindow->Navigate(address.c_str());
  if (FAILED(result))
    debug_log::write("[windows_ui]ASSISTANT: navigation to the cached page failed, hr " + hresult_text(result),
                     LOG_ERRORS);
}

void windows_ui::reload_assistant_window() {
  log_ui("[windows_ui]ASSISTANT: reload assistant window");
  if (!webViewWindow) {
    log_ui("[windows_ui]ASSISTANT: still nullptr");
    return;
  }
  if (has_assistant_window()) SetActiveWindow(_hwnd_assistant);
  navigate_to_cached_assistant();
}

void windows_ui::show_load_error_page() {
  debug_log::write("[windows_ui]ASSISTANT: showing load error page", LOG_NETWORK | LOG_USER_INTERFACE);
  if (!webViewWindow) {
    log_ui("[windows_ui]ASSISTANT: cannot show load error, _webviewWindow is null");
    return;
  }
  ++error_pages_pending;
  if (FAILED(webViewWindow->NavigateToString(load_error_page))) --error_pages_pending;
  assistant_ready = false;
}

}  // namespace qv

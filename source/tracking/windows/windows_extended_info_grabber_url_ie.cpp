// Reading and replacing the address in the browser's address edit control.
#include "tracking/windows/windows_extended_info_grabber_url_ie.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/utf.h"
#include "tracking/focus_manager.h"
#include "tracking/windows/whole_characters.h"

namespace qv {
namespace {

constexpr int max_children = 500;
constexpr int class_name_size = 1024;
constexpr LRESULT max_text_length = 512;

void log_url(const std::string& message) { debug_log::write(message, LOG_URL_CAPTURING); }

// The window class of each browser's address control.
const std::wstring* address_control_class(const std::string& application) {
  static const std::map<std::string, std::wstring> classes = {
      {"iexplore", L"Edit"},
      {"chrome", L"Chrome_OmniboxView"},
  };
  auto it = classes.find(application);
  return it == classes.end() ? nullptr : &it->second;
}

std::string hex_of(HWND window) {
  std::ostringstream text;
  text << std::hex << reinterpret_cast<std::uintptr_t>(window);
  return text.str();
}

// A failed lookup is an empty class name, never the previous sibling's.
std::wstring class_name_of(HWND window) {
  std::vector<wchar_t> buffer(class_name_size, L'\0');
  const int copied = GetClassNameW(window, buffer.data(), class_name_size);
  if (copied <= 0) {
    log_url("[url_ie]GetClassName error: " + std::to_string(GetLastError()));
    return {};
  }
  return std::wstring(whole_characters(std::wstring_view(buffer.data(), static_cast<std::size_t>(copied))));
}

std::wstring text_of(HWND control, LRESULT length) {
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied =
      SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
  const std::size_t units = copied > 0 ? std::min(static_cast<std::size_t>(copied), buffer.size() - 1) : 0;
  // A text that grew since its length was asked is cut at the buffer's end.
  std::wstring text(whole_characters(std::wstring_view(buffer.data(), units)));
  log_url("[url_ie]SendMessage WM_GETTEXT result: " + std::to_string(copied) +
          "    WM_GETTEXT: " + util::wide_to_utf8(text));
  return text;
}

}  // namespace

windows_extended_info_grabber_url_ie::windows_extended_info_grabber_url_ie(std::string application,
                                                                           std::string browser_key, std::string path_id)
    : extended_info_grabber(std::move(application), std::move(browser_key), std::move(path_id)) {
  debug_log::write("[windows_extended_info_grabber_url_ie]ctor", LOG_CDTOR);
}

windows_extended_info_grabber_url_ie::~windows_extended_info_grabber_url_ie() {
  debug_log::write("[windows_extended_info_grabber_url_ie]dtor", LOG_CDTOR);
}

std::string windows_extended_info_grabber_url_ie::grab() {
  found_url.clear();
  find_edit(GetForegroundWindow());
  return found_url;
}

bool windows_extended_info_grabber_url_ie::url_unset() const { return found_url.empty() || found_url == "<unknown>"; }

void windows_extended_info_grabber_url_ie::find_edit(HWND window) {
  const std::wstring* wanted = address_control_class(application_);
  HWND child = GetWindow(window, GW_CHILD);
  log_url("[url_ie]browser_handle: " + hex_of(child));

  for (int i = 0; child && i < max_children; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring class_name = class_name_of(child);
    log_url("  Class Name: " + util::wide_to_utf8(class_name));

    if (wanted && class_name == *wanted) {
      const LRESULT length = SendMessageW(child, WM_GETTEXTLENGTH, 0, 0);
      log_url("[url_ie]SendMessage WM_GETNEXTLENGTH result: " + std::to_string(length));
      if (length > 0 && length < max_text_length) {
        const std::wstring text = text_of(child, length);
        if (url_unset()) {
          found_url = util::wide_to_utf8(text);
          std::string redirect_url;
          if (FocusManager::instance().shouldBlockURL(found_url, redirect_url)) {
            const std::wstring redirect = util::utf8_to_wide(redirect_url);
            SendMessageW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(redirect.c_str()));
            SendMessageW(child, WM_KEYDOWN, VK_RETURN, VK_RETURN);
          }
        }
        return;
      }
    }

    find_edit(child);
    if (!url_unset()) return;
  }
}

}  // namespace qv

// Handlers the assistant's host gives the web view: each holds the host only
// weakly (a completion that arrives after the object went does nothing) and
// lets no exception out to the web view that calls it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/debug_log.h"
#include "platform/webview2_callback.h"

namespace qv {

class windows_ui;

template <typename Handler, typename Function>
platform::callback_ref<Handler> host_callback(const std::shared_ptr<windows_ui*>& life, const char* what,
                                              Function function) {
  return platform::callback<Handler>(
      [life = std::weak_ptr<windows_ui*>(life), what, function = std::move(function)](auto... args) -> HRESULT {
        if (!life.lock()) return S_OK;
        try {
          return function(args...);
        } catch (const std::exception& e) {
          debug_log::write(std::string("[windows_ui]ASSISTANT: ") + what + " failed: " + e.what(), LOG_ERRORS);
        } catch (...) {
          debug_log::write(std::string("[windows_ui]ASSISTANT: ") + what + " failed", LOG_ERRORS);
        }
        return S_OK;
      });
}

// An HRESULT as the logs and the panel show it: "0x80070002".
inline std::string hresult_text(HRESULT result) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
  return text;
}

}  // namespace qv

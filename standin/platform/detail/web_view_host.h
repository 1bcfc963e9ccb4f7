// The host's side of the stand-in's web views, for the loader and the
// engines: making a controller with its web view, finding a view by its
// place in creation order, and forgetting them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webview2.h"

namespace platform::detail {

// A new controller (one reference, the caller's) whose web view lives in
// `parent` and belongs to `thread`, in the engine's `environment`.
ICoreWebView2Controller* make_web_view(DWORD thread, HWND parent, int controller_version, std::uint64_t environment);
// The id of the view at that place (none: the newest).
std::optional<std::uint64_t> web_view_id(std::optional<std::size_t> index);
void reset_web_view_host();
void reset_web_view_environments();

// Every call of the stand-in's web view objects first takes an injected
// failure of its name ("ICoreWebView2::Navigate"), then checks its thread.
std::optional<HRESULT> injected_web_view_failure(std::string_view call);

// A copy of the text in CoTaskMemAlloc memory, as the runtime's strings come.
LPWSTR co_task_copy(std::wstring_view text);

}  // namespace platform::detail

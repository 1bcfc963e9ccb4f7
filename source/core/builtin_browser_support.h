// The browser-support table built into the client: which ways each browser's
// page address is read, in order of preference. Always valid JSON.
#pragma once

#include <string_view>

std::string_view builtin_browser_support_text();

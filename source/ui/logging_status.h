// Whether the client is logging, as the assistant page and the status text
// see it: the rule (core/logging_active.h), the page's logging state object and the form of a text
// handed to a page script. The steps of the periodic tick that use them are
// members of qv::ui (ui/ui.h), defined in logging_status.cpp.
#pragma once

#include <string>
#include <string_view>

#include "core/logging_active.h"
#include "core/time_point.h"

class config;

namespace qv {

// The logging state object for the page, as compact JSON (keys in the JSON
// library's order; times in milliseconds since 1970, null when not set).
std::string logging_state_json(const config& cfg, time_point at);

// The text as one JavaScript string argument: a JSON string literal, with
// invalid UTF-8 replaced, so no text can break out of the script.
std::string script_string(std::string_view text);

}  // namespace qv

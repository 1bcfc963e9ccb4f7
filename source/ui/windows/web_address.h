// Which addresses the shell hands to the system's handler: web pages only.
// Whatever else a handler would open (files, programs, scripts, other
// schemes) is never run on the word of an alert, a page or a block list.
#pragma once

#include <string_view>

namespace qv {

// An absolute http or https address (scheme in any case, "://") with a host,
// of well-formed UTF-8, without blanks, control characters or double quotes
// (which would let the address out of a handler's quoted argument).
bool is_openable_web_address(std::string_view address);

}  // namespace qv

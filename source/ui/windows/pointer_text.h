// A handle as the shell's log lines show it.
#pragma once

#include <sstream>
#include <string>

namespace qv {

inline std::string pointer_text(const void* pointer) {
  std::ostringstream text;
  text << pointer;
  return text.str();
}

}  // namespace qv

// Bytes as lower-case hexadecimal and back, for names and data the stand-in
// keeps in files.
#pragma once

#include <string>

namespace platform::detail {

inline std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace platform::detail

// Reads back one gzip member, as a test checks what the client compressed.
#pragma once

#include <string>
#include <string_view>

namespace qv_test {
// The member's text; a test failure when the bytes are not exactly one whole
// gzip member.
std::string gunzip(std::string_view bytes);
}  // namespace qv_test

// Reading back one gzip member, as the client wrote it into an activity file:
// the one inflate loop of the client, the demo and the tests.
#pragma once

#include <functional>
#include <string_view>

namespace util {

// Inflates `bytes` as exactly one whole gzip member with nothing after it,
// handing each piece of its text to `take` in order. False for anything else
// (empty, cut off, damaged, bytes after the member); `take` may have had
// pieces by then.
bool read_gzip_member(std::string_view bytes, const std::function<void(std::string_view)>& take);

}  // namespace util

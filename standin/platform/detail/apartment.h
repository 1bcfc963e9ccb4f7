// Whether the calling thread is inside a COM apartment, for the calls that
// need one.
#pragma once

namespace platform::detail {
bool in_apartment();
bool in_single_threaded_apartment();
}  // namespace platform::detail

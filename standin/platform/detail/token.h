// Whether the process runs elevated, for the calls that behave differently
// then.
#pragma once

namespace platform::detail {
bool token_elevated();
}

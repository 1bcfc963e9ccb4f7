// What the message queues' waits need of the tick count.
#pragma once

namespace platform::detail {
// A frozen tick count moves only when a test moves it, so a wait then sleeps
// until it is woken rather than for a real time.
bool tick_count_frozen();
}  // namespace platform::detail

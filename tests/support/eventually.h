// Waits for something another thread does: true as soon as `condition`
// holds, false once `limit` has passed. A bound, never a timing assertion.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qv_test {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace qv_test

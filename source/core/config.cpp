#include "core/config.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {
std::atomic<config*> registered{nullptr};
std::mutex creation;
std::unique_ptr<config> owner;
}  // namespace

config& config::instance() {
  if (config* existing = registered.load(std::memory_order_acquire)) return *existing;
  std::lock_guard lock(creation);
  if (!owner) {
    owner = std::make_unique<config>(passkey{});
    registered.store(owner.get(), std::memory_order_release);
  }
  return *owner;
}

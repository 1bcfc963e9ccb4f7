// One shared value of `config`, safe to read and write from any thread:
// lock-free types are atomic, everything else sits behind its own mutex and
// is read as a copy. Such a setting may have a check: a value the check
// refuses is not stored, and the old one stays (the check says why).
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

namespace qv {

template <typename T>
constexpr bool is_atomic_setting() {
  if constexpr (std::is_trivially_copyable_v<T>)
    return std::atomic<T>::is_always_lock_free;
  else
    return false;
}

template <typename T, bool = is_atomic_setting<T>()>
class setting {
 public:
  setting() = default;
  explicit setting(T initial) : value_(initial) {}
  T get() const { return value_.load(); }
  void set(T value) { value_.store(value); }

 private:
  std::atomic<T> value_{};
};

template <typename T>
class setting<T, false> {
 public:
  using check = bool (*)(const T&);

  setting() = default;
  explicit setting(T initial) : value_(std::move(initial)) {}
  explicit setting(check accept) : accept_(accept) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    if (accept_ && !accept_(value)) return;
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `f` on the value under the lock, for a question that needs no copy.
  template <typename F>
  auto read(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
  check accept_ = nullptr;
};

}  // namespace qv

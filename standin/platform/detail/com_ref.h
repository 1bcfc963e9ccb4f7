// One reference of a COM object, copyable, so that something stored or
// carried (a delivery, a list of handlers) can hold it.
#pragma once

#include <utility>

namespace platform::detail {

template <typename T>
class com_ref {
 public:
  com_ref() = default;
  explicit com_ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  // Takes over a reference the caller holds.
  static com_ref adopt(T* p) {
    com_ref r;
    r.p_ = p;
    return r;
  }
  com_ref(const com_ref& other) : com_ref(other.p_) {}
  com_ref& operator=(const com_ref& other) {
    com_ref copy(other);
    std::swap(p_, copy.p_);
    return *this;
  }
  com_ref(com_ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  com_ref& operator=(com_ref&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~com_ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace platform::detail

// The base of the stand-in's COM objects: reference counting and the live
// object count the driver reports. An object deletes itself at its last
// Release, the one place outside the handle table where the stand-in frees
// memory by hand.
#pragma once

#include <atomic>

#include "platform/com.h"

namespace platform::detail {

// Live objects of every class, for tests that check nothing leaks.
std::atomic<long>& live_com_objects();

template <typename Derived, typename... Interfaces>
class com_object : public Interfaces... {
 public:
  com_object() { live_com_objects().fetch_add(1); }
  com_object(const com_object&) = delete;
  com_object& operator=(const com_object&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = static_cast<Derived*>(this)->find_interface(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(references_.fetch_add(1) + 1); }
  ULONG Release() override {
    const long left = references_.fetch_sub(1) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(left);
  }

 protected:
  ~com_object() { live_com_objects().fetch_sub(1); }

 private:
  std::atomic<long> references_{1};
};

// Makes an object with one reference, the caller's.
template <typename T, typename... Args>
T* make_com_object(Args&&... args) {
  return new T(std::forward<Args>(args)...);
}

}  // namespace platform::detail

/*
 * Keeps a per-thread count of COM initialisations and one process-wide set of security settings,
 * and creates objects from a fixed class table. A thread has to get through CoInitializeEx before
 * CoInitializeSecurity or CoCreateInstance will work on it. The apartment is thread-local and
 * needs no lock, while the security settings are shared and guarded by their mutex. The driver
 * functions read this same state, and reset_com puts it back.
 */
#include "platform/com.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/detail/apartment.h"
#include "platform/detail/com_object.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/taskbar_list_object.h"
#include "platform/detail/wmi_objects.h"
#include "platform/driver.h"
#include "platform/taskbar_list.h"

namespace platform::detail {

std::atomic<long>& live_com_objects() {
  static std::atomic<long> count{0};
  return count;
}

}  // namespace platform::detail

namespace {

struct apartment {
  int initializations = 0;
  bool single_threaded = false;
};

thread_local apartment this_thread;

struct process_security {
  std::mutex mutex;
  std::optional<platform::driver::com_security_settings> settings;
};

process_security& security() {
  static process_security s;
  return s;
}

// Compares the fields in declaration order, then the eight bytes of Data4. Equal GUIDs give false
// both ways, which the map needs to recognise a key.
bool guid_less(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
  return false;
}

using class_factory = std::function<IUnknown*()>;

// The classes an in-process server of this machine provides.
const std::map<CLSID, class_factory, decltype(&guid_less)>& class_registry() {
  // The comparator is a function pointer, so it has to be passed in; a default-constructed one
  // would be null and crash on the first comparison.
  static const std::map<CLSID, class_factory, decltype(&guid_less)> classes(
      {{platform::detail::wbem_locator_class(), [] { return platform::detail::create_wbem_locator(); }},
       {CLSID_TaskbarList, [] { return platform::detail::create_taskbar_list(); }}},
      &guid_less);
  return classes;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit) {
  // Taken before the count changes, so a call that fails here needs no matching CoUninitialize.
  if (auto failure = platform::detail::take_failure("CoInitializeEx")) return static_cast<HRESULT>(*failure);
  if (reserved != nullptr) return E_INVALIDARG;
  // Only this bit picks the model: 0x6 (0x2 | 0x4) is single-threaded, 0x4 alone is multithreaded.
  const bool single_threaded = (coinit & COINIT_APARTMENTTHREADED) != 0;
  if (this_thread.initializations > 0) {
    if (this_thread.single_threaded != single_threaded) return RPC_E_CHANGED_MODE;
    ++this_thread.initializations;
    return S_FALSE;
  }
  this_thread.initializations = 1;
  this_thread.single_threaded = single_threaded;
  return S_OK;
}

void CoUninitialize() {
  // The test keeps surplus calls from driving the count below zero. The model flag stays set at
  // zero, which is why in_single_threaded_apartment checks the count too.
  if (this_thread.initializations > 0) --this_thread.initializations;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR /*descriptor*/, LONG auth_service_count,
                             SOLE_AUTHENTICATION_SERVICE* /*auth_services*/, void* /*reserved1*/, DWORD authn_level,
                             DWORD imp_level, void* /*auth_list*/, DWORD capabilities, void* /*reserved3*/) {
  if (auto failure = platform::detail::take_failure("CoInitializeSecurity")) return static_cast<HRESULT>(*failure);
  if (this_thread.initializations == 0) return CO_E_NOTINITIALIZED;
  auto& s = security();
  std::lock_guard lock(s.mutex);
  // Test and store happen under one lock, so of two racing threads only one can succeed.
  if (s.settings) return RPC_E_TOO_LATE;
  s.settings = platform::driver::com_security_settings{auth_service_count, authn_level, imp_level, capabilities};
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*context*/, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (auto failure = platform::detail::take_failure("CoCreateInstance")) return static_cast<HRESULT>(*failure);
  if (this_thread.initializations == 0) return CO_E_NOTINITIALIZED;
  const auto& classes = class_registry();
  auto it = classes.find(clsid);
  if (it == classes.end()) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* instance = it->second();
  if (!instance) return E_OUTOFMEMORY;
  // QueryInterface takes the caller's own reference. Releasing the factory's reference afterwards
  // leaves the caller as owner, or lets the object go when the interface is missing.
  const HRESULT hr = instance->QueryInterface(iid, object);
  instance->Release();
  return hr;
}

namespace platform::driver {

int com_initializations() { return this_thread.initializations; }

std::optional<com_security_settings> com_security() {
  auto& s = security();
  std::lock_guard lock(s.mutex);
  return s.settings;
}

// The detail:: qualifier is needed: without it the name would find this function itself.
long live_com_objects() { return detail::live_com_objects().load(); }

}  // namespace platform::driver

namespace platform::detail {

bool in_apartment() { return this_thread.initializations > 0; }
bool in_single_threaded_apartment() { return in_apartment() && this_thread.single_threaded; }

void reset_com() {
  // Resets the calling thread only; other threads keep their counts.
  this_thread = apartment{};
  auto& s = security();
  std::lock_guard lock(s.mutex);
  s.settings.reset();
}

}  // namespace platform::detail

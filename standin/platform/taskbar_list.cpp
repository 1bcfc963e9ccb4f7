/*
 * Implements the taskbar list object and keeps the progress shown per window, with a log of the
 * calls that succeeded. That state belongs to the process, so separate objects act on the same
 * buttons; only the HrInit flag is per object. Both progress methods go through check, then update
 * the map and the log under one lock.
 */
#include "platform/taskbar_list.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/detail/com_object.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/taskbar.h"
#include "platform/detail/taskbar_list_object.h"
#include "platform/driver.h"

namespace {

struct progress_state {
  std::mutex mutex;
  // A window without an entry shows no progress.
  std::map<HWND, platform::driver::taskbar_progress> progress;
  std::vector<platform::driver::taskbar_call> calls;
};

progress_state& state() {
  static progress_state s;
  return s;
}

// Callers test with FAILED, so a scripted code that is not negative lets the call go on as usual.
HRESULT injected(std::string_view call) {
  if (auto failure = platform::detail::take_failure(call)) return static_cast<HRESULT>(*failure);
  return S_OK;
}

class taskbar_list final : public platform::detail::com_object<taskbar_list, ITaskbarList3> {
 public:
  // The interfaces form a single inheritance chain, so one pointer serves all four ids.
  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_ITaskbarList || iid == IID_ITaskbarList2 || iid == IID_ITaskbarList3)
      return static_cast<ITaskbarList3*>(this);
    return nullptr;
  }

  HRESULT HrInit() override {
    if (HRESULT hr = injected("ITaskbarList::HrInit"); FAILED(hr)) return hr;
    initialised_ = true;
    return S_OK;
  }

  HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
    if (HRESULT hr = check("ITaskbarList3::SetProgressValue", window); FAILED(hr)) return hr;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto& shown = s.progress[window];
    // An error or paused state survives a new value; only the two states without a measured amount
    // turn normal.
    if (shown.state == TBPF_NOPROGRESS || shown.state == TBPF_INDETERMINATE) shown.state = TBPF_NORMAL;
    // The button's value is capped while the log keeps the raw one: 120 of 100 shows 100 and logs
    // 120.
    shown.completed = std::min(completed, total);
    shown.total = total;
    s.calls.push_back({window, "SetProgressValue", completed, total});
    return S_OK;
  }

  HRESULT SetProgressState(HWND window, TBPFLAG flags) override {
    if (HRESULT hr = check("ITaskbarList3::SetProgressState", window); FAILED(hr)) return hr;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Erasing the entry drops its amounts too, and taskbar_progress_of then returns nothing.
    if (flags == TBPF_NOPROGRESS)
      s.progress.erase(window);
    else
      s.progress[window].state = flags;
    s.calls.push_back({window, "SetProgressState", static_cast<ULONGLONG>(flags), 0});
    return S_OK;
  }

 private:
  // The destructor is private; friendship gives the base class access to it.
  friend class platform::detail::com_object<taskbar_list, ITaskbarList3>;
  ~taskbar_list() = default;

  // The order decides the error: before HrInit even an invalid window gives E_UNEXPECTED, and a
  // scripted failure comes ahead of both.
  HRESULT check(std::string_view call, HWND window) {
    if (HRESULT hr = injected(call); FAILED(hr)) return hr;
    if (!initialised_) return E_UNEXPECTED;
    if (!IsWindow(window)) return E_INVALIDARG;
    return S_OK;
  }

  bool initialised_ = false;
};

}  // namespace

namespace platform::detail {

IUnknown* create_taskbar_list() { return make_com_object<taskbar_list>(); }

// Used when the taskbar stops: the buttons lose their progress but the call log stays, unlike in
// reset_taskbar_list.
void forget_taskbar_progress() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.progress.clear();
}

void reset_taskbar_list() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.progress.clear();
  s.calls.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::optional<taskbar_progress> taskbar_progress_of(HWND window) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.progress.find(window);
  if (it == s.progress.end()) return std::nullopt;
  return it->second;
}

std::vector<taskbar_call> taskbar_calls() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

}  // namespace platform::driver

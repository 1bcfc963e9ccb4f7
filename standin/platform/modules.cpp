// The system libraries the stand-in provides, and the desktop window
// manager's one function the program looks up in dwmapi.dll.
#include "platform/modules.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/detail/desktop.h"
#include "platform/detail/modules.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

// The build that first knew the dark title bar as attribute 20; the
// builds before it (from 17763) knew it as 19.
constexpr DWORD immersive_dark_mode_build = 18985;
constexpr DWORD old_dark_mode_build = 17763;
// New enough for attribute 20, so 19 is refused unless a driver sets an older build.
constexpr DWORD default_build = 22631;

// Declared ahead because the table of exports needs its address.
HRESULT dwm_set_window_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size);

// Gives every export one common type. The caller must cast the pointer back to the function's real
// type before calling it.
template <typename Function>
FARPROC exported(Function* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// A library taken away keeps its slot with present set to false, because module handles are made
// from positions in the list.
struct library {
  std::wstring file;  // lower case
  std::map<std::string, FARPROC> exports;
  bool present = true;
  int loads = 0;
};

// The mutex guards all the other members. calls also records refused calls, while attributes holds
// only values that were accepted.
struct module_table {
  std::mutex mutex;
  std::vector<library> libraries;
  DWORD build = default_build;
  std::vector<platform::driver::dwm_call> calls;
  std::map<std::pair<HWND, DWORD>, DWORD> attributes;
};

std::vector<library> system_libraries() {
  return {{L"dwmapi.dll", {{"DwmSetWindowAttribute", exported(&dwm_set_window_attribute)}}}};
}

module_table& table() {
  static module_table t{{}, system_libraries(), default_build, {}, {}};
  return t;
}

constexpr std::uintptr_t module_base = 0x7FF800000000;

// The handle is a number made from the position and points at nothing: index 0 gives
// 0x7FF801000000. Reordering the libraries would change what a handle means.
HMODULE module_of(std::size_t index) { return reinterpret_cast<HMODULE>(module_base + 0x1000000 * (index + 1)); }

// A handle is good only while its library has loads left. The pointer goes into the table, so the
// table's lock must be held while it is used.
library* library_of(module_table& t, HMODULE module) {
  for (std::size_t i = 0; i < t.libraries.size(); ++i)
    if (module_of(i) == module && t.libraries[i].loads > 0) return &t.libraries[i];
  return nullptr;
}

// Reduces a path to the form stored in the table: C:\Windows\System32\DwmApi becomes dwmapi.dll.
// The folders are cut off first, so that a dot in a folder's name does not keep .dll from being
// added.
std::wstring file_name_of(LPCWSTR name) {
  std::wstring file(name);
  const std::size_t slash = file.find_last_of(L"\\/");
  if (slash != std::wstring::npos) file = file.substr(slash + 1);
  for (auto& c : file)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  if (file.find(L'.') == std::wstring::npos) file += L".dll";
  return file;
}

std::optional<std::size_t> find_library(module_table& t, LPCWSTR name) {
  const std::wstring file = file_name_of(name);
  for (std::size_t i = 0; i < t.libraries.size(); ++i)
    if (t.libraries[i].file == file && t.libraries[i].present) return i;
  return std::nullopt;
}

HRESULT dwm_set_window_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  // An injected failure returns before anything is recorded, so dwm_calls does not show that call.
  if (auto failure = platform::detail::take_failure("DwmSetWindowAttribute")) return static_cast<HRESULT>(*failure);
  auto& t = table();
  std::lock_guard lock(t.mutex);
  HRESULT result = S_OK;
  DWORD stored = 0;
  // The window is checked first, then the attribute, then the value. Attribute 20 needs build
  // 18985 or later, and 19 works only from 17763 to 18984, so no build takes both.
  if (!platform::detail::window_exists(window)) {
    result = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  } else if (attribute == 20
                 ? t.build < immersive_dark_mode_build
                 : attribute != 19 || t.build < old_dark_mode_build || t.build >= immersive_dark_mode_build) {
    result = E_INVALIDARG;  // an attribute this build does not know
  } else if (!value || size != sizeof(BOOL)) {
    result = E_INVALIDARG;
  } else {
    std::memcpy(&stored, value, sizeof stored);
    t.attributes[{window, attribute}] = stored;
  }
  // A refused call is recorded too, with its result and a stored value of 0.
  t.calls.push_back({window, attribute, stored, size, result});
  return result;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR file_name) {
  if (auto failure = platform::detail::take_failure("LoadLibraryW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return nullptr;
  }
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto index = find_library(t, file_name);
  if (!index) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Each load raises the count and gives the same handle, and each needs its own FreeLibrary.
  ++t.libraries[*index].loads;
  return module_of(*index);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (auto failure = platform::detail::take_failure("GetProcAddress")) {
    SetLastError(static_cast<DWORD>(*failure));
    return nullptr;
  }
  auto& t = table();
  std::lock_guard lock(t.mutex);
  library* found = library_of(t, module);
  if (!found || !name) {
    // An unknown handle and a missing name give different errors. Names are compared with their
    // case, unlike library names.
    SetLastError(found ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto it = found->exports.find(name);
  if (it == found->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

BOOL FreeLibrary(HMODULE module) {
  if (auto failure = platform::detail::take_failure("FreeLibrary")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  auto& t = table();
  std::lock_guard lock(t.mutex);
  // A library with no loads left is not found, so one FreeLibrary too many fails and the count
  // does not fall below 0.
  library* found = library_of(t, module);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  --found->loads;
  return TRUE;
}

namespace platform::detail {

// Looks without counting a load, and gives null for a library that is known but not loaded.
HMODULE loaded_system_module(LPCWSTR name) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto index = find_library(t, name);
  return index && t.libraries[*index].loads > 0 ? module_of(*index) : nullptr;
}

// Rebuilding the list brings removed libraries back and sets the loads to 0, so handles given out
// earlier are refused until the library is loaded again.
void reset_modules() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.libraries = system_libraries();
  t.build = default_build;
  t.calls.clear();
  t.attributes.clear();
}

}  // namespace platform::detail

namespace platform::driver {

// Affects later calls only; attributes already stored stay, even those the new build would refuse.
void set_windows_build(DWORD build) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.build = build;
}

// Dropping the loads makes handles already given out invalid at once. The library stays away until
// reset_modules.
void remove_system_library(const std::wstring& file_name) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const std::wstring file = file_name_of(file_name.c_str());
  for (auto& l : t.libraries)
    if (l.file == file) {
      l.present = false;
      l.loads = 0;
    }
}

// Also 0 for a library the table does not know.
int system_library_loads(const std::wstring& file_name) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const std::wstring file = file_name_of(file_name.c_str());
  for (const auto& l : t.libraries)
    if (l.file == file) return l.loads;
  return 0;
}

std::vector<dwm_call> dwm_calls() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return t.calls;
}

// Empty when no call for this window and attribute has succeeded, which differs from a stored 0.
std::optional<DWORD> window_attribute(HWND window, DWORD attribute) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.attributes.find({window, attribute});
  if (it == t.attributes.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::driver

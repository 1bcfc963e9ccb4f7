/*
 * Answers the Windows calls for known folders, the temporary path, the system folders and the
 * executable's path. The exported calls look for an injected failure before they work out a text.
 * The text is then either an answer registered under the call's name, used as it stands, or a
 * default path under the sandbox root converted to system form. Texts go out in a CoTaskMemAlloc'd
 * block or in the caller's buffer, and the buffer calls differ in what they do when it is too
 * small.
 */
#include "platform/known_folders.h"

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/detail/executable.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/last_error.h"

namespace {

std::string local_app_data_posix() { return platform::detail::sandbox_root() + "/AppData/Local"; }

// The folders a real profile always has.
void ensure_folder(const std::string& posix_path) {
  // The error_code overload reports failure without throwing, and the result is dropped, so a
  // folder that cannot be made still has its path returned.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(posix_path), ec);
}

// The default is created on disk in host form before it is converted, because std::filesystem
// needs the host path. A registered answer returns early and creates nothing.
std::wstring answer_or(std::string_view call, const std::string& posix_default) {
  if (auto text = platform::detail::answer_for(call)) return *text;
  ensure_folder(posix_default);
  return platform::detail::to_system_path(posix_default);
}

}  // namespace

namespace platform::detail {

std::wstring executable_path() {
  if (auto answer = answer_for("GetModuleFileNameW")) return *answer;
  return to_system_path(sandbox_root() + "/Program Files/Quorvel/quorvel.exe");
}

HMODULE executable_module() { return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x140000000)); }

}  // namespace platform::detail

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD /*flags*/, HANDLE /*token*/, PWSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  // The injected value is itself the HRESULT, so the last error is left alone, unlike in the other
  // calls here.
  if (auto failure = platform::detail::take_failure("SHGetKnownFolderPath")) return static_cast<HRESULT>(*failure);
  std::wstring text;
  if (id == FOLDERID_LocalAppData)
    text = answer_or("SHGetKnownFolderPath", local_app_data_posix());
  else if (id == FOLDERID_RoamingAppData)
    text = answer_or("SHGetKnownFolderPath:RoamingAppData", platform::detail::sandbox_root() + "/AppData/Roaming");
  else
    return E_INVALIDARG;  // a folder this system does not have
  // The size is in bytes and includes the zero: 10 characters take 11 * sizeof(wchar_t). The
  // caller owns the block and releases it with CoTaskMemFree.
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return E_OUTOFMEMORY;
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  *path = out;
  return S_OK;
}

DWORD GetTempPathW(DWORD buffer_length, LPWSTR buffer) {
  if (auto failure = platform::detail::take_failure("GetTempPathW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  // The system's temporary path always ends in a separator.
  std::wstring text = platform::detail::answer_for("GetTempPathW")
                          .value_or(answer_or("GetTempPathW:default", local_app_data_posix() + "/Temp") + L"\\");
  // The size returned here includes the zero, while success returns the length without it: a
  // 20-character path needs 21, so a buffer_length of 20 returns 21.
  if (text.size() + 1 > buffer_length || buffer == nullptr) return static_cast<DWORD>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (auto failure = platform::detail::take_failure("GetModuleFileNameW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  if (module != nullptr && module != platform::detail::executable_module()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::wstring text = platform::detail::executable_path();
  if (size == 0 || buffer == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // With size 10, nine characters and a zero are written and 10 is returned. A complete copy
  // returns at most size - 1, so a result equal to size marks a cut path.
  if (text.size() + 1 > size) {
    std::wmemcpy(buffer, text.c_str(), size - 1);
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

DWORD GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  if (auto failure = platform::detail::take_failure("GetSystemDirectoryW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  const std::wstring text = answer_or("GetSystemDirectoryW", platform::detail::sandbox_root() + "/Windows/System32");
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) {
  if (auto failure = platform::detail::take_failure("GetSystemWindowsDirectoryW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  const std::wstring text = answer_or("GetSystemWindowsDirectoryW", platform::detail::sandbox_root() + "/Windows");
  if (!buffer || size <= text.size()) return static_cast<UINT>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

/*
 * Answers the version calls from a table the driver fills, not from resources in real files. The
 * size and information calls resolve the file name, look its normalised path up under the store's
 * mutex, and on failure set the last error. GetFileVersionInfoW copies a marker and the fixed
 * information into the caller's buffer, and VerQueryValueW later checks that marker and points
 * into the same buffer without going back to the table. The disk is asked whether a file exists,
 * to choose a folder and to choose the error.
 */
#include "platform/version_info.h"

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/detail/executable.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/file_paths.h"
#include "platform/last_error.h"

namespace {

// The block GetFileVersionInfoW fills: a marker, then the fixed information.
struct version_block {
  char marker[8];
  VS_FIXEDFILEINFO fixed;
};
// VerQueryValueW compares all eight bytes, the closing zero included, to tell a filled block from
// other memory.
constexpr char block_marker[8] = {'Q', 'V', 'V', 'E', 'R', 'S', '1', '\0'};

struct version_store {
  std::mutex mutex;
  std::map<std::wstring, VS_FIXEDFILEINFO> files;  // by lower-case system path
};

version_store& store() {
  static version_store s;
  return s;
}

// Makes spellings of one path meet: C:/App/Tool.EXE becomes c:\app\tool.exe. Letters outside A to
// Z keep their case, and dot segments stay as they are.
std::wstring key_of(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return path;
}

std::wstring executable_folder() {
  const std::wstring path = platform::detail::executable_path();
  const auto cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The full path the file name stands for, as the search order finds it.
std::wstring resolve(const std::wstring& file) {
  // A name with a separator of either kind skips the search.
  if (file.find_first_of(L"\\/") != std::wstring::npos) return file;
  for (const std::wstring& folder : {executable_folder(), std::wstring(L"\\Windows\\System32")}) {
    const std::wstring candidate = folder + L"\\" + file;
    auto& s = store();
    {
      // The table is asked before the disk, so a file the driver declared need not exist. The lock
      // is let go before the disk is touched.
      std::lock_guard lock(s.mutex);
      if (s.files.count(key_of(candidate))) return candidate;
    }
    std::error_code ec;
    // A file on disk without a table entry also ends the search, so a copy in the executable's
    // folder hides a declared one in the system folder. An error from exists counts as absent.
    if (std::filesystem::exists(platform::native_path(candidate), ec)) return candidate;
  }
  return file;
}

// The fixed information of the file, or the error the version calls report.
std::optional<VS_FIXEDFILEINFO> lookup(LPCWSTR file_name, DWORD* error) {
  if (!file_name || !*file_name) {
    *error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  const std::wstring path = resolve(file_name);
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    // Returned as a copy, which stays valid after the lock is gone and the entry is replaced; the
    // error is left unset.
    if (auto it = s.files.find(key_of(path)); it != s.files.end()) return it->second;
  }
  std::error_code ec;
  *error =
      std::filesystem::exists(platform::native_path(path), ec) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  return std::nullopt;
}

DWORD pack_high(const platform::driver::file_version& v) { return (DWORD{v.major} << 16) | v.minor; }
DWORD pack_low(const platform::driver::file_version& v) { return (DWORD{v.build} << 16) | v.revision; }

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle) {
  if (handle) *handle = 0;
  // An arranged failure comes before the lookup, so it shows even for a file that has an entry.
  if (auto failure = platform::detail::take_failure("GetFileVersionInfoSizeW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  DWORD error = 0;
  if (!lookup(file_name, &error)) {
    SetLastError(error);
    return 0;
  }
  return sizeof(version_block);
}

BOOL GetFileVersionInfoW(LPCWSTR file_name, DWORD /*handle*/, DWORD size, LPVOID data) {
  if (auto failure = platform::detail::take_failure("GetFileVersionInfoW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = 0;
  auto fixed = lookup(file_name, &error);
  if (!fixed) {
    SetLastError(error);
    return FALSE;
  }
  // Checked after the lookup, so a missing file is reported as such even with a short buffer. In a
  // longer buffer the bytes past the block are left alone.
  if (size < sizeof(version_block)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  version_block block{};
  std::memcpy(block.marker, block_marker, sizeof block_marker);
  block.fixed = *fixed;
  std::memcpy(data, &block, sizeof block);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length) {
  if (auto failure = platform::detail::take_failure("VerQueryValueW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  // No size is passed in, so the block must hold at least the marker's eight bytes to be compared.
  if (!block || !sub_block || !buffer || !length ||
      std::memcmp(static_cast<const version_block*>(block)->marker, block_marker, sizeof block_marker) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The sub-block must be exactly one backslash; a string table path ends here, with buffer and
  // length unchanged.
  if (std::wcscmp(sub_block, L"\\") != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<VS_FIXEDFILEINFO*>(&static_cast<const version_block*>(block)->fixed);
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

namespace platform::detail {

// Blocks already handed out hold their own copies and stay readable.
void reset_version_info() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.files.clear();
}

}  // namespace platform::detail

namespace platform::driver {

// Product comes before file and both have one type, so swapped arguments would compile. Fields not
// set below stay zero.
void set_file_version(const std::string& path, file_version product, file_version file) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = 0xFEEF04BD;
  fixed.dwStrucVersion = 0x00010000;
  fixed.dwFileVersionMS = pack_high(file);
  fixed.dwFileVersionLS = pack_low(file);
  fixed.dwProductVersionMS = pack_high(product);
  fixed.dwProductVersionLS = pack_low(product);
  fixed.dwFileFlagsMask = 0x3F;
  fixed.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32
  fixed.dwFileType = 1;         // VFT_APP
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.files.insert_or_assign(key_of(detail::utf8_to_units(path)), fixed);
}

// Afterwards the path reports ERROR_RESOURCE_TYPE_NOT_FOUND if the file is on disk, else
// ERROR_FILE_NOT_FOUND. Removing an unknown path does nothing.
void remove_file_version(const std::string& path) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.files.erase(key_of(detail::utf8_to_units(path)));
}

}  // namespace platform::driver

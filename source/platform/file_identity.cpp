#include "platform/file_identity.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/detail/handles.h"
#include "platform/detail/state.h"
#include "platform/file_paths.h"
#include "platform/last_error.h"

namespace {

// What an identity handle remembers: the object as it was at the open.
class opened_file final : public platform::detail::kernel_object {
 public:
  explicit opened_file(const struct stat& info) : info_(info) {}
  const struct stat& info() const { return info_; }

 private:
  struct stat info_;
};

FILETIME file_time_of(const struct timespec& at) {
  // 100-ns ticks since 1601-01-01, as the system counts file times.
  constexpr std::int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;
  const std::int64_t ticks = ticks_from_1601_to_1970 + static_cast<std::int64_t>(at.tv_sec) * 10'000'000 +
                             at.tv_nsec / 100;
  const auto bits = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

}  // namespace

HANDLE CreateFileW(LPCWSTR file_name, DWORD /*desired_access*/, DWORD /*share_mode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD creation_disposition, DWORD flags_and_attributes,
                   HANDLE /*template_file*/) {
  if (auto failure = platform::detail::take_failure("CreateFileW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return INVALID_HANDLE_VALUE;
  }
  if (!file_name || creation_disposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::filesystem::path path = platform::native_path(file_name);
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    struct stat parent{};
    const bool folder_there = ::stat(path.parent_path().c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
    SetLastError(folder_there ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(info.st_mode) && (flags_and_attributes & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return platform::detail::add_handle(std::make_shared<opened_file>(info));
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  if (auto failure = platform::detail::take_failure("GetFileInformationByHandle")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  const auto opened = platform::detail::object_of<opened_file>(file);
  if (!opened) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!information) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const struct stat& info = opened->info();
  BY_HANDLE_FILE_INFORMATION out{};
  out.dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if ((info.st_mode & S_IWUSR) == 0) out.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  out.ftCreationTime = file_time_of(info.st_ctim);
  out.ftLastAccessTime = file_time_of(info.st_atim);
  out.ftLastWriteTime = file_time_of(info.st_mtim);
  // The device number stands for the volume's serial number.
  const auto device = static_cast<std::uint64_t>(info.st_dev);
  out.dwVolumeSerialNumber = static_cast<DWORD>((device & 0xFFFFFFFFu) ^ (device >> 32));
  const auto size = S_ISDIR(info.st_mode) ? std::uint64_t{0} : static_cast<std::uint64_t>(info.st_size);
  out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  out.nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
  const auto index = static_cast<std::uint64_t>(info.st_ino);
  out.nFileIndexHigh = static_cast<DWORD>(index >> 32);
  out.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
  *information = out;
  return TRUE;
}

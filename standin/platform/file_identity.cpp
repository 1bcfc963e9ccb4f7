/*
 * Maps the Windows calls that open, identify, delete and rename files onto POSIX ones, and keeps
 * the share modes that POSIX lacks. An open turns its access rights into uses, checks them against
 * the other handles on the same device and inode, and enters itself in one mutex-guarded table;
 * the handle's object takes the entry out again when it is destroyed. Deletes and renames ask the
 * same table before they touch the disk. The table lives in this process's memory, so opens made
 * by other processes play no part in it. Results go out through the last-error code.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/detail/file_sharing.h"
#include "platform/detail/handles.h"
#include "platform/detail/state.h"
#include "platform/file_paths.h"
#include "platform/last_error.h"

namespace {

// The three masks overlap on purpose: GENERIC_ALL is in each of them, so one such bit counts as
// reading, writing and deleting together.
constexpr DWORD read_rights = GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD write_rights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD delete_rights = DELETE | GENERIC_ALL;

// What a handle takes of a file, in share-mode terms: FILE_SHARE_* bits of
// the uses it makes.
DWORD uses_of(DWORD access) {
  // GENERIC_READ | DELETE gives 0x1 | 0x4 = 0x5, and GENERIC_ALL alone gives 0x7. Access that
  // touches none of the masks gives 0, which callers take as identity only.
  DWORD uses = 0;
  if (access & read_rights) uses |= FILE_SHARE_READ;
  if (access & write_rights) uses |= FILE_SHARE_WRITE;
  if (access & delete_rights) uses |= FILE_SHARE_DELETE;
  return uses;
}

using file_key = std::pair<dev_t, ino_t>;

// One handle's entry: what it does itself (uses) and what it lets others do (share), both in
// FILE_SHARE_* bits so that they can be masked against each other. The id finds the entry again at
// close, since two handles may have equal uses and shares.
struct open_use {
  std::uint64_t id;
  DWORD uses;
  DWORD share;
};

// Every handle that uses a file, by the file's device and inode.
struct share_table {
  std::mutex mutex;
  std::map<file_key, std::vector<open_use>> files;
  // Raised before it is handed out, so the first id is 1 and 0 stays free to mean "not in the
  // table".
  std::uint64_t next_id = 0;
};

// Built at the first call, which C++ makes once even when threads race for it.
share_table& sharing() {
  static share_table t;
  return t;
}

// Under the table's lock.
bool compatible(const share_table& t, const file_key& key, DWORD uses, DWORD share) {
  // An identity-only open passes whatever the others refuse to share, and it is never entered, so
  // it does not hinder later opens either.
  if (uses == 0) return true;
  const auto found = t.files.find(key);
  if (found == t.files.end()) return true;
  for (const open_use& other : found->second) {
    // Say a handle reads and shares only reading (uses 1, share 1). A newcomer that writes and
    // shares reading and writing (uses 2, share 3) stops here, as 2 & ~1 is 2. Both directions
    // must pass, and against every handle on the file.
    if ((uses & ~other.share) != 0) return false;  // we would do what it does not share
    if ((other.uses & ~share) != 0) return false;  // it does what we do not share
  }
  return true;
}

// What an identity or share handle remembers: the object as it was at the
// open, its place in the share table, and a descriptor that keeps the inode.
class opened_file final : public platform::detail::kernel_object {
 public:
  opened_file(const struct stat& info, int descriptor, bool readable, std::uint64_t id)
      : info_(info), descriptor_(descriptor), readable_(readable), id_(id) {}
  // Takes out this handle's own entry and leaves those of other handles on the file. The key comes
  // from the saved stat, so it still matches after the file has been renamed or unlinked.
  ~opened_file() override {
    if (id_ != 0) {
      auto& t = sharing();
      std::lock_guard lock(t.mutex);
      const file_key key{info_.st_dev, info_.st_ino};
      auto found = t.files.find(key);
      if (found != t.files.end()) {
        std::erase_if(found->second, [this](const open_use& u) { return u.id == id_; });
        // An empty list is dropped with its key, so the map holds just files that are in use.
        if (found->second.empty()) t.files.erase(found);
      }
    }
    // Closed after the entry is gone. While the descriptor is open the inode number cannot pass to
    // a new file, so a stale entry can never be matched against an unrelated one.
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  opened_file(const opened_file&) = delete;
  opened_file& operator=(const opened_file&) = delete;

  const struct stat& info() const { return info_; }
  int descriptor() const { return descriptor_; }
  // True only when the descriptor was opened for reading. For folders and for opens without read
  // rights it is an O_PATH one, which cannot be read from.
  bool readable() const { return readable_; }

 private:
  struct stat info_;
  int descriptor_;
  bool readable_;
  std::uint64_t id_;  // 0: takes no part in sharing
};

// A time of 1 s and 250 ns after 1970 adds 10,000,000 + 2 ticks to the base; the division drops
// what is left below 100 ns. The sum is then cut into halves: 1970 itself is 0x019DB1DED53E8000,
// so the high part is 0x019DB1DE and the low part 0xD53E8000.
FILETIME file_time_of(const struct timespec& at) {
  // 100-ns ticks since 1601-01-01, as the system counts file times.
  constexpr std::int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;
  const std::int64_t ticks =
      ticks_from_1601_to_1970 + static_cast<std::int64_t>(at.tv_sec) * 10'000'000 + at.tv_nsec / 100;
  const auto bits = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

// Tells a missing file from a missing folder, which a plain ENOENT does not. It looks at the
// parent afresh, so it is called once the path itself is known to have failed.
DWORD missing_code(const std::filesystem::path& path) {
  struct stat parent {};
  const bool folder_there = ::stat(path.parent_path().c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
  return folder_there ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Errors not listed, such as EXDEV from a rename across file systems, come out as
// ERROR_ACCESS_DENIED. ENOENT is taken as a missing file here; callers that can tell more use
// missing_code or test for it first.
DWORD code_of_errno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Lets the open set its code and leave in one statement. An errno given to it through
// code_of_errno is read before SetLastError runs.
HANDLE fail_with(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// Whether every handle open on the file shares deleting it; true when the
// file is missing.
bool deletable(const std::filesystem::path& path) {
  // With all three share bits offered, the second test in compatible cannot fail, so the answer
  // rests on whether each open handle has FILE_SHARE_DELETE.
  return platform::detail::sharing_allows(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

}  // namespace

namespace platform::detail {

bool sharing_allows(const std::filesystem::path& path, DWORD desired_access, DWORD share_mode) {
  struct stat info {};
  // stat follows links, so the answer is about the file a link leads to. What cannot be looked up
  // has no handles to conflict with and counts as allowed.
  if (::stat(path.c_str(), &info) != 0) return true;
  auto& t = sharing();
  std::lock_guard lock(t.mutex);
  // The answer holds for the moment of the lock only; nothing is reserved for the caller.
  return compatible(t, {info.st_dev, info.st_ino}, uses_of(desired_access), share_mode);
}

// Reads the whole file through the handle's own descriptor, so it still gets the opened file after
// a rename or unlink. An empty file gives an empty string, while nullopt means a handle of another
// kind, one without read rights, or a failed read.
std::optional<std::string> contents_of(HANDLE file) {
  const auto opened = object_of<opened_file>(file);
  if (!opened || !opened->readable()) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  off_t at = 0;
  for (;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so each call starts
    // again at byte 0. A short read is no end: the loop goes on from where it stopped until a read
    // gives 0.
    const ssize_t n = ::pread(opened->descriptor(), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

}  // namespace platform::detail

// Works in a fixed order: check arguments, create the file if it is missing, hold it with a
// descriptor, settle sharing, and only then truncate. Each failure leaves INVALID_HANDLE_VALUE and
// a code.
HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE /*template_file*/) {
  // Comes before any other check, so an injected failure has no effect on the disk or the table.
  if (auto failure = platform::detail::take_failure("CreateFileW")) return fail_with(static_cast<DWORD>(*failure));
  if (!file_name || creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING ||
      (creation_disposition == TRUNCATE_EXISTING && (desired_access & write_rights) == 0))
    return fail_with(ERROR_INVALID_PARAMETER);
  const std::filesystem::path path = platform::native_path(file_name);
  // Emptying a file counts as writing even if the caller asked only to read. A CREATE_ALWAYS with
  // GENERIC_READ has uses 1 | 2 = 3 and so conflicts with a handle that does not share writing.
  const DWORD uses =
      uses_of(desired_access) |
      (creation_disposition == CREATE_ALWAYS || creation_disposition == TRUNCATE_EXISTING ? FILE_SHARE_WRITE : 0);
  const bool wants_read = (desired_access & read_rights) != 0;

  struct stat info {};
  // Keeps the answer from before this call creates anything, because the last-error code at the
  // end depends on it.
  bool exists = ::stat(path.c_str(), &info) == 0;
  bool created = false;
  if (!exists) {
    if (creation_disposition == OPEN_EXISTING || creation_disposition == TRUNCATE_EXISTING)
      return fail_with(missing_code(path));
    // O_EXCL makes the creation fail if something else took the name since the stat; that EEXIST
    // is reported as ERROR_FILE_EXISTS. The descriptor serves only to create, and the handle gets
    // its own below.
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) return fail_with(errno == ENOENT ? ERROR_PATH_NOT_FOUND : code_of_errno(errno));
    ::close(made);
    if (::stat(path.c_str(), &info) != 0) return fail_with(code_of_errno(errno));
    created = true;
  } else if (creation_disposition == CREATE_NEW) {
    return fail_with(ERROR_FILE_EXISTS);
  }
  const bool folder = S_ISDIR(info.st_mode);
  if (folder && ((flags_and_attributes & FILE_FLAG_BACKUP_SEMANTICS) == 0 || creation_disposition == CREATE_ALWAYS ||
                 creation_disposition == TRUNCATE_EXISTING))
    return fail_with(ERROR_ACCESS_DENIED);

  // O_PATH holds the object without asking for read permission on it, which is enough for identity
  // and for keeping the inode. O_RDONLY is used only when the contents may be read later.
  const int descriptor = ::open(path.c_str(), (wants_read && !folder ? O_RDONLY : O_PATH) | O_CLOEXEC);
  if (descriptor < 0) return fail_with(code_of_errno(errno));
  // Asked of the descriptor, not the path: if the name was given to another file since the first
  // stat, the key still belongs to the object being held.
  struct stat held {};
  if (::fstat(descriptor, &held) != 0) {
    ::close(descriptor);
    return fail_with(code_of_errno(errno));
  }

  // The share check and the entry are one step, so two opens cannot both pass.
  std::uint64_t id = 0;
  if (uses != 0) {
    auto& t = sharing();
    std::lock_guard lock(t.mutex);
    const file_key key{held.st_dev, held.st_ino};
    if (!compatible(t, key, uses, share_mode)) {
      ::close(descriptor);
      return fail_with(ERROR_SHARING_VIOLATION);
    }
    // Entered under the same lock as the check. From here to the making of the object nothing
    // returns early, so the entry gets an owner that will remove it.
    id = ++t.next_id;
    t.files[key].push_back({id, uses, share_mode});
  }
  auto opened = std::make_shared<opened_file>(held, descriptor, wants_read && !folder, id);
  // Truncation waits until sharing has been granted, so a refused open leaves the contents as they
  // were. If it fails, `opened` goes out of scope and takes both the table entry and the
  // descriptor with it.
  if (!created && (creation_disposition == CREATE_ALWAYS || creation_disposition == TRUNCATE_EXISTING)) {
    if (::truncate(path.c_str(), 0) != 0) return fail_with(code_of_errno(errno));
  }
  HANDLE handle = platform::detail::add_handle(std::move(opened));
  // Set on success too, since callers learn from it whether the file was there before.
  // OPEN_EXISTING on an existing file gives ERROR_SUCCESS.
  SetLastError(exists && (creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}

// Answers from the stat saved at the open and does not go back to the disk, so later changes to
// the file do not show. The result is built aside and copied at the end, so a failed call leaves
// the caller's structure untouched.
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
  // Folds a 64-bit device number into 32 bits so the high half still counts: 0x100000803 becomes
  // 0x803 ^ 0x1 = 0x802.
  out.dwVolumeSerialNumber = static_cast<DWORD>((device & 0xFFFFFFFFu) ^ (device >> 32));
  const auto size = S_ISDIR(info.st_mode) ? std::uint64_t{0} : static_cast<std::uint64_t>(info.st_size);
  // A size of 5 GiB, 0x140000000, is split into high 1 and low 0x40000000. The inode number is
  // split the same way below, and callers must join both halves before comparing.
  out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  out.nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
  const auto index = static_cast<std::uint64_t>(info.st_ino);
  out.nFileIndexHigh = static_cast<DWORD>(index >> 32);
  out.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
  *information = out;
  return TRUE;
}

// Unlinks a file once no open handle forbids it. The tests run from the most basic to the most
// specific, and the first that fails decides the code.
BOOL DeleteFileW(LPCWSTR file_name) {
  if (auto failure = platform::detail::take_failure("DeleteFileW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::filesystem::path path = platform::native_path(file_name);
  struct stat info {};
  // lstat looks at the name itself, so a link whose target is gone is still found and can be
  // removed.
  if (::lstat(path.c_str(), &info) != 0) {
    SetLastError(missing_code(path));
    return FALSE;
  }
  if (S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!deletable(path)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::unlink(path.c_str()) != 0) {
    SetLastError(code_of_errno(errno));
    return FALSE;
  }
  return TRUE;
}

// Settles everything about the source before it looks at the target, so a missing source is
// reported even when the target exists too. Folders may be renamed as well; only a target that is
// a folder is refused.
BOOL MoveFileExW(LPCWSTR existing_file_name, LPCWSTR new_file_name, DWORD flags) {
  if (auto failure = platform::detail::take_failure("MoveFileExW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (!existing_file_name || !new_file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::filesystem::path from = platform::native_path(existing_file_name);
  const std::filesystem::path to = platform::native_path(new_file_name);
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) {
    SetLastError(missing_code(from));
    return FALSE;
  }
  if (!deletable(from)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  struct stat target {};
  // rename would replace an existing target without asking, so this look beforehand is what makes
  // MOVEFILE_REPLACE_EXISTING matter. With flags 0 and a target present, both files stay as they
  // are.
  if (::lstat(to.c_str(), &target) == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target.st_mode) || !deletable(to)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    SetLastError(code_of_errno(errno));
    return FALSE;
  }
  return TRUE;
}

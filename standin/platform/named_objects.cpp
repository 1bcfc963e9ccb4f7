#include "platform/named_objects.h"
#include "platform/detail/hex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/detail/handles.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/last_error.h"

// Each name has files in the root's named-object folder (outside the root,
// so a root that cannot be made keeps its names, as the system's namespace
// does not live in the user's folders): "<name>.guard" serialises
// creation, "<name>.mutex" or "<name>.section" carries a shared lock for
// every holder (the kernel drops it when a holder dies), and "<name>.data"
// is a mapping's memory. A holder lock that can be taken exclusively means
// nobody holds the name: it does not exist, whatever files are left.

namespace {

class file_descriptor {
 public:
  file_descriptor() = default;
  explicit file_descriptor(int fd) : fd_(fd) {}
  file_descriptor(file_descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  file_descriptor& operator=(file_descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class kind { mutex, section };

const char* suffix(kind k) { return k == kind::mutex ? ".mutex" : ".section"; }

class named_mutex final : public platform::detail::kernel_object {
 public:
  explicit named_mutex(file_descriptor holder) : holder_(std::move(holder)) {}

 private:
  file_descriptor holder_;  // its shared lock keeps the name alive
};

class section final : public platform::detail::kernel_object {
 public:
  section(file_descriptor holder, file_descriptor memory, std::size_t size)
      : holder_(std::move(holder)), memory_(std::move(memory)), size_(size) {}
  int memory() const { return memory_.get(); }
  std::size_t size() const { return size_; }

 private:
  file_descriptor holder_;
  file_descriptor memory_;
  std::size_t size_;
};

struct view {
  std::size_t length;
  std::shared_ptr<section> mapping;  // a view keeps its mapping
};

struct view_table {
  std::mutex mutex;
  std::map<const void*, view> views;
};

view_table& views() {
  static view_table t;
  return t;
}

// The file base of a name, or the error code of a name the system refuses.
std::optional<std::string> base_of(LPCWSTR name, DWORD* error) {
  std::wstring text(name);
  const std::string objects = platform::detail::named_objects_folder();
  std::string folder = objects + "/Session";
  if (text.rfind(L"Global\\", 0) == 0) {
    text.erase(0, 7);
    folder = objects + "/Global";
  } else if (text.rfind(L"Local\\", 0) == 0) {
    text.erase(0, 6);
  }
  if (text.find(L'\\') != std::wstring::npos) {
    *error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder + "/" + platform::detail::to_hex(platform::detail::units_to_utf8(text));
}

file_descriptor open_file(const std::string& path, int flags) {
  return file_descriptor(::open(path.c_str(), flags | O_CLOEXEC, 0600));
}

// Whether some process holds the name as this kind of object.
bool held(const std::string& base, kind k) {
  file_descriptor probe = open_file(base + suffix(k), O_RDWR);
  if (!probe) return false;
  if (::flock(probe.get(), LOCK_EX | LOCK_NB) == 0) return false;  // closing drops it again
  return errno == EWOULDBLOCK;
}

struct holding {
  file_descriptor lock;
  bool created;
};

// Takes the holder's shared lock on the name; `created` tells whether this
// call made the object. Runs under the name's guard.
std::optional<holding> hold(const std::string& base, kind k, bool may_create, DWORD* error) {
  if (held(base, k == kind::mutex ? kind::section : kind::mutex)) {
    *error = ERROR_INVALID_HANDLE;  // the name is taken by an object of another type
    return std::nullopt;
  }
  file_descriptor lock = open_file(base + suffix(k), O_RDWR | O_CREAT);
  if (!lock) {
    *error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  const bool created = ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
  if (created && !may_create) {
    *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  ::flock(lock.get(), LOCK_SH);
  return holding{std::move(lock), created};
}

// The name's guard, held while one process creates or opens it.
class guard {
 public:
  explicit guard(const std::string& base) : fd_(open_file(base + ".guard", O_RDWR | O_CREAT)) {
    if (fd_) ::flock(fd_.get(), LOCK_EX);
  }
  ~guard() {
    if (fd_) ::flock(fd_.get(), LOCK_UN);
  }
  guard(const guard&) = delete;
  guard& operator=(const guard&) = delete;

 private:
  file_descriptor fd_;
};

using platform::detail::injected;

HANDLE make_section(const std::string* base, std::size_t size, bool may_create) {
  if (!base) {
    file_descriptor memory(::memfd_create("section", MFD_CLOEXEC));
    if (!memory || ::ftruncate(memory.get(), static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    SetLastError(0);
    return platform::detail::add_handle(std::make_shared<section>(file_descriptor(), std::move(memory), size));
  }
  guard g(*base);
  DWORD error = 0;
  auto holder = hold(*base, kind::section, may_create, &error);
  if (!holder) {
    SetLastError(error);
    return nullptr;
  }
  file_descriptor memory;
  if (holder->created) {
    memory = open_file(*base + ".data", O_RDWR | O_CREAT | O_TRUNC);  // a new mapping starts all zero
    if (!memory || ::ftruncate(memory.get(), static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  } else {
    memory = open_file(*base + ".data", O_RDWR);
    struct stat info {};
    if (!memory || ::fstat(memory.get(), &info) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    size = static_cast<std::size_t>(info.st_size);
  }
  SetLastError(holder->created ? 0 : ERROR_ALREADY_EXISTS);
  return platform::detail::add_handle(std::make_shared<section>(std::move(holder->lock), std::move(memory), size));
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initial_owner*/, LPCWSTR name) {
  if (injected("CreateMutexW")) return nullptr;
  if (!name || !*name) {
    SetLastError(0);
    return platform::detail::add_handle(std::make_shared<named_mutex>(file_descriptor()));
  }
  DWORD error = 0;
  auto base = base_of(name, &error);
  if (!base) {
    SetLastError(error);
    return nullptr;
  }
  guard g(*base);
  auto holder = hold(*base, kind::mutex, true, &error);
  if (!holder) {
    SetLastError(error);
    return nullptr;
  }
  const bool created = holder->created;
  HANDLE handle = platform::detail::add_handle(std::make_shared<named_mutex>(std::move(holder->lock)));
  SetLastError(created ? 0 : ERROR_ALREADY_EXISTS);
  return handle;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*attributes*/, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCWSTR name) {
  if (injected("CreateFileMappingW")) return nullptr;
  const std::size_t size = (static_cast<std::size_t>(maximum_size_high) << 32) | maximum_size_low;
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);  // file-backed mappings are not part of this stand-in
    return nullptr;
  }
  if (size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || !*name) return make_section(nullptr, size, true);
  DWORD error = 0;
  auto base = base_of(name, &error);
  if (!base) {
    SetLastError(error);
    return nullptr;
  }
  return make_section(&*base, size, true);
}

HANDLE OpenFileMappingW(DWORD /*desired_access*/, BOOL /*inherit_handle*/, LPCWSTR name) {
  if (injected("OpenFileMappingW")) return nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = 0;
  auto base = base_of(name, &error);
  if (!base) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE handle = make_section(&*base, 0, false);
  if (handle) SetLastError(0);
  return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low, SIZE_T bytes) {
  if (injected("MapViewOfFile")) return nullptr;
  auto object = platform::detail::object_of<section>(mapping);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::size_t offset = (static_cast<std::size_t>(offset_high) << 32) | offset_low;
  if (offset % 65536 != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset > object->size() || (bytes == 0 && offset == object->size())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::size_t length = bytes ? bytes : object->size() - offset;
  if (length > object->size() - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int protection = (desired_access & FILE_MAP_WRITE) ? PROT_READ | PROT_WRITE : PROT_READ;
  void* address = ::mmap(nullptr, length, protection, MAP_SHARED, object->memory(), static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& t = views();
  std::lock_guard lock(t.mutex);
  t.views.emplace(address, view{length, std::move(object)});
  return address;
}

BOOL UnmapViewOfFile(LPCVOID base_address) {
  if (injected("UnmapViewOfFile")) return FALSE;
  std::shared_ptr<section> mapping;  // released after the lock
  auto& t = views();
  std::lock_guard lock(t.mutex);
  auto it = t.views.find(base_address);
  if (it == t.views.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  ::munmap(const_cast<void*>(base_address), it->second.length);
  mapping = std::move(it->second.mapping);
  t.views.erase(it);
  return TRUE;
}

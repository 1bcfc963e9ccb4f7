#include "platform/sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

// Sockets (by inode, which outlives no socket) set for exclusive use.
std::mutex exclusive_mutex;
std::set<ino_t> exclusive_sockets;

bool socket_inode(int fd, ino_t& inode) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  inode = info.st_ino;
  return true;
}

bool is_exclusive(ino_t inode) {
  std::lock_guard lock(exclusive_mutex);
  return exclusive_sockets.count(inode) != 0;
}

int wsa_code_of(int error) {
  switch (error) {
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case EFAULT:
      return WSAEFAULT;
    case ENOTSOCK:
    case EBADF:
      return WSAENOTSOCK;
    default:
      return WSAEINVAL;
  }
}

int fail_with(int code) {
  WSASetLastError(code);
  return SOCKET_ERROR;
}

bool reuse_address_set(int fd) {
  int value = 0;
  socklen_t size = sizeof value;
  return ::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, &size) == 0 && value != 0;
}

}  // namespace

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (auto failure = platform::detail::take_failure("setsockopt")) return fail_with(static_cast<int>(*failure));
  const int fd = static_cast<int>(s);
  ino_t inode{};
  if (s == INVALID_SOCKET || !socket_inode(fd, inode)) return fail_with(WSAENOTSOCK);
  if (optlen < 0 || (optlen > 0 && !optval)) return fail_with(WSAEFAULT);

  if (level == SOL_SOCKET && optname == SO_EXCLUSIVEADDRUSE) {
    if (static_cast<std::size_t>(optlen) < sizeof(BOOL)) return fail_with(WSAEFAULT);
    BOOL on = FALSE;
    std::memcpy(&on, optval, sizeof on);
    std::lock_guard lock(exclusive_mutex);
    const bool already = exclusive_sockets.count(inode) != 0;
    // Windows refuses exclusive use on a socket that allows reuse.
    if (on && !already && reuse_address_set(fd)) return fail_with(WSAEINVAL);
    // This system's SO_REUSEADDR never lets a second listener onto a port;
    // it only lets a restart pass the sockets of the last run that wait in
    // TIME_WAIT, so it stands in for the exclusive socket's own side.
    const int reuse = on ? 1 : 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) return fail_with(wsa_code_of(errno));
    if (on)
      exclusive_sockets.insert(inode);
    else
      exclusive_sockets.erase(inode);
    return 0;
  }
  if (::setsockopt(fd, level, optname, static_cast<const void*>(optval), static_cast<socklen_t>(optlen)) != 0)
    return fail_with(wsa_code_of(errno));
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

namespace platform::driver {

bool another_user_can_bind(std::uint16_t port) {
  // The listening socket of this process on that port, if there is one.
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    bool found = false;
    bool taken = false;
    while (const dirent* entry = ::readdir(fds)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
      ino_t inode{};
      if (!socket_inode(static_cast<int>(fd), inode)) continue;
      sockaddr_in address{};
      socklen_t size = sizeof address;
      int listening = 0;
      socklen_t listening_size = sizeof listening;
      if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
          address.sin_family != AF_INET || ntohs(address.sin_port) != port ||
          ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_size) != 0 || !listening)
        continue;
      found = true;
      // Windows' rules for a second bind that asks for SO_REUSEADDR: an
      // exclusive holder keeps the port; one that allows reuse gives it up,
      // even to another user; one that set neither keeps it from another
      // user.
      taken = is_exclusive(inode) || !reuse_address_set(static_cast<int>(fd));
      if (taken) break;
    }
    ::closedir(fds);
    if (found) return !taken;
  }
  // Held elsewhere, or free: what this system's bind says.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

}  // namespace platform::driver

// Tests of several processes (ctest -j, other build folders) compete for the
// websocket server's candidate ports; every test that starts the server takes
// this lock first, the server's own tests included.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace qv_test {

class websocket_port_lock {
 public:
  websocket_port_lock() {
    const auto path = std::filesystem::temp_directory_path() / "quorvel-websocket-tests.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~websocket_port_lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  websocket_port_lock(const websocket_port_lock&) = delete;
  websocket_port_lock& operator=(const websocket_port_lock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qv_test

// Socket options through the Winsock calls, and the driver's model of
// Windows' rules for a second bind of a held port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/driver.h"
#include "platform/sockets.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

// A TCP socket of this process on 127.0.0.1, closed at the end.
class tcp_socket {
 public:
  tcp_socket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {}
  ~tcp_socket() { ::close(fd_); }
  tcp_socket(const tcp_socket&) = delete;
  tcp_socket& operator=(const tcp_socket&) = delete;

  SOCKET handle() const { return static_cast<SOCKET>(fd_); }
  void reuse_address() {
    const int on = 1;
    ASSERT_EQ(::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  }
  // Binds a free port and listens; the port.
  std::uint16_t listen() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return 0;
    return ntohs(address.sin_port);
  }

 private:
  int fd_;
};

int set_exclusive(SOCKET s, BOOL on = TRUE) {
  return setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                    static_cast<int>(sizeof on));
}

TEST(Sockets, ASecondBindFollowsWindowsRules) {
  qv_test::sandbox box;
  {
    tcp_socket shared;
    shared.reuse_address();
    const std::uint16_t port = shared.listen();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(platform::driver::another_user_can_bind(port));  // the hijack
  }
  {
    tcp_socket plain;
    const std::uint16_t port = plain.listen();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(platform::driver::another_user_can_bind(port));
  }
  {
    tcp_socket exclusive;
    ASSERT_EQ(set_exclusive(exclusive.handle()), 0);
    const std::uint16_t port = exclusive.listen();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(platform::driver::another_user_can_bind(port));
  }
}

TEST(Sockets, ExclusiveUseIsRefusedWhereItCannotApply) {
  qv_test::sandbox box;
  tcp_socket shared;
  shared.reuse_address();
  EXPECT_EQ(set_exclusive(shared.handle()), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  EXPECT_EQ(set_exclusive(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  tcp_socket fresh;
  const char one = 1;
  EXPECT_EQ(setsockopt(fresh.handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, &one, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

  platform::driver::fail("setsockopt", WSAEACCES, 1);
  EXPECT_EQ(set_exclusive(fresh.handle()), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  EXPECT_EQ(set_exclusive(fresh.handle()), 0);
}

}  // namespace

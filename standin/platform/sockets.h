// The few Winsock names the client uses on its sockets: socket options, set
// on the socket the networking library opened, before it binds. SOL_SOCKET
// and SO_REUSEADDR are this system's own; the exclusive-use option is built
// from SO_REUSEADDR as Windows builds it.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include <sys/socket.h>

#include <cstdint>

// UINT_PTR on Windows; here a type of its own, so that this system's own
// setsockopt(int, ...) and the Winsock one never compete for a call.
enum SOCKET : std::uintptr_t {};

inline constexpr SOCKET INVALID_SOCKET = static_cast<SOCKET>(~0);
inline constexpr int SOCKET_ERROR = -1;
// No other socket may bind the address and port, not even with SO_REUSEADDR.
inline constexpr int SO_EXCLUSIVEADDRUSE = ~SO_REUSEADDR;

inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAENOPROTOOPT = 10042;

// 0, or SOCKET_ERROR with the code in WSAGetLastError. SO_EXCLUSIVEADDRUSE on
// a socket that has SO_REUSEADDR set fails with WSAEINVAL, as on Windows.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int WSAGetLastError();
void WSASetLastError(int error);

#endif  // _WIN32

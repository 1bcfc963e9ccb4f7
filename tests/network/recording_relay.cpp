#include "network/recording_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qv_test {
namespace {

// Waits are cut into slices so that a stopping relay is noticed soon.
constexpr int slice_ms = 20;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

recording_relay::recording_relay(int target_port) : target_port_(target_port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("recording relay: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_connections(); });
}

recording_relay::~recording_relay() {
  stopping_ = true;
  acceptor_.join();
  for (auto& t : relays_) t.join();
  ::close(listener_);
}

std::vector<std::string> recording_relay::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void recording_relay::accept_connections() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, slice_ms) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    sent_.emplace_back();
    relays_.emplace_back([this, client, index = sent_.size() - 1] { relay(client, index); });
  }
}

void recording_relay::relay(int client, std::size_t index) {
  const int target = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(target_port_);
  if (target >= 0 && ::connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    char buffer[16384];
    bool open = true;
    while (open && !stopping_) {
      pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
      if (::poll(p, 2, slice_ms) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (p[i].revents == 0) continue;
        const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0 || ::send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
          open = false;
        } else if (i == 0) {
          std::lock_guard lock(mutex_);
          sent_[index].append(buffer, static_cast<size_t>(n));
        }
      }
    }
  }
  if (target >= 0) ::close(target);
  ::close(client);
}

}  // namespace qv_test

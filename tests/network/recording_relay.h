// A TCP relay from a free loopback port to another one that keeps what each
// client sent, for looking at the bytes that reach a proxy.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv_test {

class recording_relay {
 public:
  explicit recording_relay(int target_port);
  ~recording_relay();
  recording_relay(const recording_relay&) = delete;
  recording_relay& operator=(const recording_relay&) = delete;

  int port() const { return port_; }
  // What the client sent on each connection so far, in the order the
  // connections were accepted.
  std::vector<std::string> sent() const;

 private:
  void accept_connections();
  void relay(int client, std::size_t index);

  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace qv_test

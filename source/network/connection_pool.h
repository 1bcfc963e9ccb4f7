// Connections, TLS sessions and DNS answers kept from one request to the
// next. libcurl keeps a connection in the easy handle that used it; a shared
// connection cache between threads is not supported by libcurl, so the pool
// lends whole easy handles, each to one request at a time, whatever thread
// it runs on. TLS sessions and DNS answers are shared between all handles of
// the pool through a libcurl share object with locks.
//
// A pool serves the connection settings it was made for (hosts, proxy,
// revocation check, trust store); a request under other settings replaces
// it, and the old pool's connections close when its last request ends.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/curl_global.h"
#include "network/proxy_settings.h"

namespace network {

struct connection_settings {
  std::string web_host;
  std::string api_host;
  proxy_settings proxy;
  bool no_revoke = false;
  std::string ca_directory;

  bool operator==(const connection_settings&) const = default;

  // The settings of the moment (configuration and trust store).
  static connection_settings current();
};

class connection_pool {
 public:
  // libcurl's own limit for reusing an idle connection (CURLOPT_MAXAGE_CONN's
  // default), counted here on the system's tick count as well.
  static constexpr std::uint64_t max_idle_ms = 118'000;
  // Handles kept idle at most: the threads that make requests at once.
  static constexpr std::size_t max_idle_handles = 4;

  explicit connection_pool(connection_settings settings);
  ~connection_pool();
  connection_pool(const connection_pool&) = delete;
  connection_pool& operator=(const connection_pool&) = delete;

  // The pool for `settings`: the current one when it was made for them,
  // otherwise a new one that replaces it. Null after the process's static
  // objects have gone (each request then has a handle of its own). Without a
  // share object (libcurl refused one) a pool still keeps connections.
  static std::shared_ptr<connection_pool> for_settings(const connection_settings& settings);

  // An idle handle with its connections, or a new one; null when libcurl
  // cannot make one. Its options are libcurl's defaults but CURLOPT_NOSIGNAL.
  CURL* take();
  // Back from a request: its options are reset (its connections, and the
  // pool's sessions and answers, stay). A handle idle for longer than
  // max_idle_ms, or given back to a replaced pool, is closed instead.
  void give_back(CURL* handle);

 private:
  struct idle_handle {
    CURL* handle;
    std::uint64_t since_ms;
  };

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user);
  static void unlock(CURL*, curl_lock_data data, void* user);
  void retire();

  curl_global global_;
  connection_settings settings_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;

  std::mutex mutex_;
  std::vector<idle_handle> idle_;
  bool retired_ = false;
};

// Gives a request's handle back to its pool (or closes it without one).
struct pooled_handle_return {
  std::shared_ptr<connection_pool> pool;
  void operator()(CURL* handle) const;
};

}  // namespace network

// Connections, TLS sessions and DNS answers kept from one request to the
// next. libcurl keeps a connection in the easy handle that used it; a shared
// connection cache between threads is not supported by libcurl, so the pool
// lends whole easy handles, each to one request at a time, whatever thread
// it runs on.
//
// TLS sessions are never shared between handles that may run at once:
// libcurl 7.88.1 hands the same OpenSSL session object of a shared cache to
// every connection that resumes it, and OpenSSL changes and frees it during
// one connection's handshake while another reads it. So each handle has a
// share object of its own (sessions and DNS answers), which outlives the
// handle: when a handle's connections grow too old it is replaced by a new
// one on the same share, whose first connection resumes the session.
//
// A pool serves the connection settings it was made for (hosts, proxy,
// revocation check, trust store); a request under other settings replaces
// it, and the old pool's connections close when its last request ends.
#pragma once

#include <curl/curl.h>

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

  // An idle handle with its connections and sessions, or a new one; null
  // when libcurl cannot make one. Its options are libcurl's defaults but
  // CURLOPT_NOSIGNAL. A handle idle for longer than max_idle_ms comes as a
  // new handle on the old one's share: no connection, the sessions kept.
  CURL* take();
  // Back from a request: its options are reset (its connections and its
  // share's sessions and answers stay). Given back to a replaced pool, or
  // beyond max_idle_handles, it is closed with its share.
  void give_back(CURL* handle);

 private:
  // A handle and the share that only it uses.
  struct slot {
    CURL* handle = nullptr;
    CURLSH* share = nullptr;
  };
  struct idle_slot {
    slot kept;
    std::uint64_t since_ms;
  };

  // A new handle on `share` (a new share when null); nothing on failure.
  slot open(CURLSH* share);
  static void close(const slot& s);
  void retire();

  curl_global global_;
  connection_settings settings_;

  std::mutex mutex_;
  std::vector<idle_slot> idle_;
  // The share of every handle lent out.
  std::vector<slot> lent_;
  bool retired_ = false;
};

// Gives a request's handle back to its pool (or closes it without one).
struct pooled_handle_return {
  std::shared_ptr<connection_pool> pool;
  void operator()(CURL* handle) const;
};

}  // namespace network

// Holding libcurl's process-wide set-up.
#include "network/curl_global.h"

#include <curl/curl.h>

#include <string>

#include "core/debug_log.h"

// GnuTLS is in the process only as a dependency of libcurl's LDAP and RTMP
// support, which the client never uses; this tells its library constructor
// to skip its start-up work (about 0.9 MB resident). Those protocols call
// gnutls_global_init() themselves before any use. Exported from the program
// by qv_client_program (cmake/qv_link_options.cmake).
extern "C" int _gnutls_global_init_skip(void) { return 1; }

namespace network {

curl_global::curl_global() : ready_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
  if (!ready_) debug_log::write("[network] libcurl's global set-up failed", LOG_ERRORS | LOG_NETWORK);
}

curl_global::~curl_global() {
  if (ready_) curl_global_cleanup();
}

}  // namespace network

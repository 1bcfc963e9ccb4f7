#include "network/curl_global.h"

#include <curl/curl.h>

#include <string>

#include "core/debug_log.h"

namespace network {

curl_global::curl_global() : ready_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
  if (!ready_) debug_log::write("[network] libcurl's global set-up failed", LOG_ERRORS | LOG_NETWORK);
}

curl_global::~curl_global() {
  if (ready_) curl_global_cleanup();
}

}  // namespace network

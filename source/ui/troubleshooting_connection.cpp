// The troubleshooting window's connection test.
#include "ui/troubleshooting_connection.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "core/config.h"
#include "network/curl_global.h"
#include "platform/trust_store.h"
#include "ui/ui.h"

namespace qv {
namespace {

struct easy_deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// libcurl calls it while it waits, about once a second at the least; a
// non-zero answer ends the transfer.
int stop_when_cancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

}  // namespace

connection_test_settings& connection_test_settings::instance() {
  // Nothing it does logs, so a function-local static is safe here.
  static connection_test_settings settings;
  return settings;
}

connection_test_request connection_test_request::from_settings() {
  const connection_test_settings& test = connection_test_settings::instance();
  const config& settings = config::instance();
  connection_test_request request;
  request.address = test.address.get();
  request.total_timeout_ms = test.total_timeout_ms.get();
  request.connect_timeout_ms = test.connect_timeout_ms.get();
  request.relaxed_revocation = settings.corporate_network_workaround.get();
  request.proxy = network::proxy_settings::configured();
  return request;
}

std::string run_connection_test(const connection_test_request& request, const std::atomic<bool>& cancelled) {
  try {
    const network::curl_global global;
    const std::unique_ptr<CURL, easy_deleter> handle(curl_easy_init());
    if (!handle) return "Error: Could not initialize curl";
    CURL* h = handle.get();

    // As every request of the client: the peer and its name are verified;
    // the workaround only relaxes the revocation check.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.relaxed_revocation) curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NO_REVOKE});
    const auto roots = platform::system_ca_directory();
    if (roots) {
      curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
      curl_easy_setopt(h, CURLOPT_CAPATH, roots->c_str());
    }
    curl_easy_setopt(h, CURLOPT_SSL_ENABLE_ALPN, 0L);

    network::use_proxy(h, request.proxy);

    curl_easy_setopt(h, CURLOPT_URL, request.address.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stop_when_cancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &cancelled);

    const auto started = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(h);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (code != CURLE_OK) return "CURLE " + std::to_string(code) + ": " + curl_easy_strerror(code);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return "OK (" + std::to_string(status) + ") \xE2\x80\x94 " + std::to_string(ms) + "ms";
  } catch (const std::exception& e) {
    return std::string("Error: ") + e.what();
  } catch (...) {
    return "Error: unknown";
  }
}

std::string ui::test_connection() {
  const std::atomic<bool> never{false};
  return run_connection_test(connection_test_request::from_settings(), never);
}

}  // namespace qv

// What self-update needs from the layers above the core services: the
// service's download and the user interface's alert queue. The service
// client and the interface hand them in (tracking/client_update.h makes the
// client's own), so the core links neither.
#pragma once

#include <functional>
#include <string>

namespace qv {

struct update_services {
  // GET `path` on the service's web host into `output_path`; false when the
  // service call failed (the failure logged itself).
  std::function<bool(const std::string& path, const std::string& output_path)> download;
  // Queues a text on the user interface's alert queue.
  std::function<void(std::string text)> queue_alert;
};

// The service publishes each installer's SHA-256 beside it, as the
// installer's path plus this suffix: 64 hex digits, optionally followed by
// blanks and a file name (sha256sum's form). An installer that does not
// match is never started.
inline constexpr const char* installer_digest_suffix = ".sha256";

}  // namespace qv

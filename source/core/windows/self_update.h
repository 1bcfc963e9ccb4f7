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
  // service call failed (the failure logged itself and left no file).
  std::function<bool(const std::string& path, const std::string& output_path)> download;
  // Queues a text on the user interface's alert queue.
  std::function<void(std::string text)> queue_alert;
};

}  // namespace qv

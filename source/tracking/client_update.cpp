// Self-update's services: the installer download and the update alert.
#include "tracking/client_update.h"

#include <string>
#include <utility>

#include "core/ui_requests.h"
#include "core/windows/windows_system.h"
#include "network/api.h"
#include "network/exception.h"

namespace qv {

update_services client_update_services() {
  update_services services;
  services.download = [](const std::string& path, const std::string& output_path) {
    try {
      QVCore::Network::API::download_file(path, output_path);
      return true;
    } catch (const QVCore::Network::Exception&) {
      return false;  // logged when it was made
    }
  };
  services.queue_alert = [](std::string text) { current_ui_requests()->queue_alert_message(std::move(text)); };
  return services;
}

void run_client_update(int channel) {
  windows_system::update_channel = channel;
  windows_system::get_update(client_update_services());
}

}  // namespace qv

// What the client sends the service: activity files, time-zone changes,
// client events, the strict-focus choice and the debug log.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace QVCore::Network::API {

struct timezone_event {
  std::string timezone;     // the system's time-zone key name
  double start_time = 0.0;  // seconds since 1970 when the change was noticed
};

// The service's number of the setting "may leave a strict focus session".
inline constexpr int SETTING_ALLOW_FS_ESCAPE = 600;

void upload_tz_event(const std::string& data_key, const timezone_event& event);
void upload_client_event(const std::string& data_key, const std::string& name, double start_time,
                         const nlohmann::json& details);
// Any 2xx reply is success.
void set_allow_fs_escape(const std::string& data_key, bool allow);
void upload_debug_log(const std::string& text);
// Uploads one activity file (".qvg" gzip, ".qvc" plain) to `host` under
// `account_key`. A file that cannot be read fails; it is never sent empty.
void upload_activity_log(const std::string& file_path, const std::string& host, const std::string& account_key);

}  // namespace QVCore::Network::API

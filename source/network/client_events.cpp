// The client-events queue: recording, and sending what waits.
#include "network/client_events.h"

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/time_point.h"
#include "network/api_push.h"
#include "network/exception.h"

namespace client_events {
namespace {

// Both live for the whole process. The mutex is held only while the queue
// changes, never across a log write or a service call.
std::mutex queue_mutex;
std::deque<client_event> queue;

double seconds_since_epoch(qv::time_point now) { return static_cast<double>(now / 10) / 1'000'000.0; }

}  // namespace

void record(std::string name, nlohmann::json data) {
  const std::string data_key = config::instance().data_key.get();
  if (data_key.empty()) {
    debug_log::write("[client_events::record] Not signed in, so not recording " + name, LOG_NETWORK);
    return;
  }
  // Replacing bad UTF-8 only for the log line; the upload reports such details.
  const std::string details = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  debug_log::write("[client_events::record] " + name + " " + details, LOG_NETWORK);
  client_event event{data_key, std::move(name), seconds_since_epoch(qv::now()), std::move(data)};
  std::lock_guard lock(queue_mutex);
  while (queue.size() >= max_queued) queue.pop_front();
  queue.push_back(std::move(event));
}

void send_pending(const std::function<bool()>& go_on) {
  std::deque<client_event> taken;
  {
    std::lock_guard lock(queue_mutex);
    taken.swap(queue);
  }
  for (auto at = taken.begin(); at != taken.end(); ++at) {
    if (go_on && !go_on()) {
      std::lock_guard lock(queue_mutex);
      queue.insert(queue.begin(), at, taken.end());
      while (queue.size() > max_queued) queue.pop_front();  // the oldest go, as in record()
      return;
    }
    const client_event& event = *at;
    try {
      QVCore::Network::API::upload_client_event(event.data_key, event.name, event.timestamp, event.data);
      debug_log::write("[client_events::send_pending] Sent " + event.name, LOG_NETWORK);
    } catch (const QVCore::Network::Exception& e) {
      debug_log::write("[client_events::send_pending] Dropped " + event.name + ": " + e.message,
                       LOG_NETWORK | LOG_ERRORS);
    } catch (const std::exception& e) {
      debug_log::write("[client_events::send_pending] Dropped " + event.name + ": " + e.what(),
                       LOG_NETWORK | LOG_ERRORS);
    }
  }
}

std::size_t pending_count() {
  std::lock_guard lock(queue_mutex);
  return queue.size();
}

}  // namespace client_events

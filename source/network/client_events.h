// A small in-memory queue of usage events (tray-menu choices and the like).
// Any thread records; each push pass sends what is queued and forgets it,
// whether or not it arrived. Nothing is written to disk.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

struct client_event {
  std::string data_key;  // the data key at recording, the event's credential
  std::string name;
  double timestamp = 0.0;  // seconds since 1970 UTC, microsecond resolution
  nlohmann::json data;
};

namespace client_events {

// The queue keeps this many events; a new one pushes the oldest out.
inline constexpr std::size_t max_queued = 50;

// Queues the event under the current data key; not signed in: dropped.
void record(std::string name, nlohmann::json data);
// Sends and removes every queued event, oldest first. A failed upload is
// logged and the event dropped; nothing is retried. Once `go_on` answers
// false the events not yet sent go back to the queue's front, unsent.
void send_pending(const std::function<bool()>& go_on = {});
// How many events wait.
std::size_t pending_count();

}  // namespace client_events

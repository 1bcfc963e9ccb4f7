// The in-memory buffer of finished activity lines, shared by the scanner
// (which appends) and the pusher (which writes it out). The lock is held only
// while the buffer itself changes, never across compression or disk access.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/time_point.h"

namespace qv {

class activities_manager {
 public:
  activities_manager() = default;
  activities_manager(const activities_manager&) = delete;
  activities_manager& operator=(const activities_manager&) = delete;

  // Appends one line (ending in CR LF); answers how many lines the buffer
  // then holds.
  std::size_t append(std::string line);
  // Empties the buffer and hands over its lines in the order they came.
  std::vector<std::string> take_all();
  // Puts lines taken by take_all() back in front of any added since, so a
  // write-out that failed loses nothing and keeps the order.
  void restore(std::vector<std::string> lines);
  std::size_t size() const;

  // When the backup folder was last pruned; 0 at creation, so the first
  // pruning always runs. Only the pushing thread uses it.
  qv::time_point last_prune() const { return last_prune_; }
  void set_last_prune(qv::time_point when) { last_prune_ = when; }

 private:
  std::vector<std::string> current_log_;
  mutable std::mutex mutex_;
  qv::time_point last_prune_ = 0;
};

}  // namespace qv

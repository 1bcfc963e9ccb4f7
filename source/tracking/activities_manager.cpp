// The shared buffer of activity lines.
#include "tracking/activities_manager.h"

#include <iterator>
#include <utility>

namespace qv {

std::size_t activities_manager::append(std::string line) {
  std::lock_guard lock(mutex_);
  current_log_.push_back(std::move(line));
  return current_log_.size();
}

std::vector<std::string> activities_manager::take_all() {
  std::vector<std::string> lines;
  std::lock_guard lock(mutex_);
  lines.swap(current_log_);
  return lines;
}

void activities_manager::restore(std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  lines.insert(lines.end(), std::make_move_iterator(current_log_.begin()), std::make_move_iterator(current_log_.end()));
  current_log_.swap(lines);
}

std::size_t activities_manager::size() const {
  std::lock_guard lock(mutex_);
  return current_log_.size();
}

}  // namespace qv

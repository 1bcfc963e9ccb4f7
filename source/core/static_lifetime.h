// The debug log and the configuration outlive the static objects of every
// file that includes this header (debug_log.h and config.h do), so a static
// object whose destructor logs or reads a setting always finds both.
//
// Each such file holds one keeper, made before its own static objects and
// so destroyed after them. The last keeper to go closes and frees the debug
// log, then frees the configuration (the order in which start-up made them).
#pragma once

namespace qv::detail {

class log_and_config_keeper {
 public:
  log_and_config_keeper();
  ~log_and_config_keeper();
  log_and_config_keeper(const log_and_config_keeper&) = delete;
  log_and_config_keeper& operator=(const log_and_config_keeper&) = delete;
};

// One per file that includes this header.
[[maybe_unused]] static const log_and_config_keeper keep_log_and_config;

// Storage for a process-wide holder whose end the last keeper chooses: its
// own static destructor does nothing.
template <typename T>
union lasting {
  constexpr lasting() : value() {}
  ~lasting() {}
  T value;
};

}  // namespace qv::detail

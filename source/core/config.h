// The process-wide configuration object. Every thread reads it; members are
// `qv::setting`s, so each read and write is safe on its own.
#pragma once

#include <string>

#include "core/log_level.h"
#include "core/setting.h"

class config {
  struct passkey {};

 public:
  explicit config(passkey) {}
  config(const config&) = delete;
  config& operator=(const config&) = delete;

  // Created on first use. The object is registered before anything that may
  // log, so a log call made while it is being set up finds it.
  static config& instance();

  qv::setting<log_level> debug_log_level{LOG_ERRORS};
  // The service's web host, without a scheme.
  qv::setting<std::string> url{"quorvel.app"};
};

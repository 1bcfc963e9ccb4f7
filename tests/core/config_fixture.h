// A configuration object of the test's own, at its defaults, in a fresh
// sandbox; helpers to load JSON texts into it and read the saved file.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "QVCore/qv_dynamic_structure.h"
#include "core/config.h"
#include "core/debug_log.h"
#include "support/sandbox.h"

namespace qv_test {

// A structure with one text member (any bytes, which JSON text could not
// always carry).
inline DynamicStructure document_with(const std::string& key, const std::string& text) {
  DynamicStructure document;
  document.AddMember(key, DynamicStructure::FromString(text));
  return document;
}

class config_test : public sandboxed_test {
 protected:
  config_test() : settings(std::make_unique<config>()) {
    debug_log::init();  // a log that an earlier test closed is open again
    settings->set_defaults();
  }

  void load_json(const std::string& text) { settings->load(DynamicStructure::FromJson(nlohmann::json::parse(text))); }

  static std::string saved_text() { return read_file(config::file_path()); }
  static nlohmann::json saved() { return nlohmann::json::parse(saved_text()); }

  // The debug log's level comes from the process's configuration.
  static void set_log_level(log_level level) { config::instance().debug_log_level.set(level); }

  std::unique_ptr<config> settings;
};

}  // namespace qv_test

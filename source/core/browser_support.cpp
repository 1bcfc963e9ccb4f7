// Loading the browser-support table from its sources, and replacing it safely.
#include "core/browser_support.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/file_contents.h"
#include "core/paths.h"

namespace qv {

void replace_browser_support(config& settings, DynamicStructure table) {
  settings.browser_support.set(std::move(table));
  settings.browser_support_changed.set(true);
}

std::string local_browser_support_path() { return data_directory() + "/client_browser_support.json"; }

std::optional<DynamicStructure> read_local_browser_support() {
  std::vector<char> bytes;
  if (!load_raw_contents(local_browser_support_path(), bytes) || bytes.empty()) return std::nullopt;
  // A damaged file must not end the pull pass: it is skipped, and the
  // service's copy (or the built-in table) is used instead.
  DynamicStructure document;
  try {
    document = DynamicStructure::FromJson(nlohmann::json::parse(bytes.begin(), bytes.end()));
  } catch (const nlohmann::json::exception& e) {
    debug_log::write(
        "[browser_support] client_browser_support.json is not JSON (error " + std::to_string(e.id) + "); skipped",
        LOG_ERRORS);
    return std::nullopt;
  } catch (const std::length_error&) {
    debug_log::write("[browser_support] client_browser_support.json is nested too deeply; skipped", LOG_ERRORS);
    return std::nullopt;
  }
  // Kinds are tested before any member is asked for.
  if (document.GetType() != DynamicStructure::StructureType ||
      document.GetMemberOrNil("1").GetType() != DynamicStructure::StructureType) {
    debug_log::write("[browser_support] client_browser_support.json holds no table under \"1\"; skipped", LOG_ERRORS);
    return std::nullopt;
  }
  return document.GetMemberOrNil("1");
}

void update_browser_support(config& settings, const std::function<DynamicStructure()>& fetch_service_copy) {
  if (std::optional<DynamicStructure> local = read_local_browser_support()) {
    replace_browser_support(settings, std::move(*local));
    return;
  }
  replace_browser_support(settings, fetch_service_copy());
}

}  // namespace qv

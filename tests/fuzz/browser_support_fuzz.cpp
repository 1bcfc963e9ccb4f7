// The browser-support table from outside, both ways the refresh takes it in:
// the local client_browser_support.json and the service's copy. The table
// then goes to the Windows grabber factory, which looks up every
// application the document names and builds its chain.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/browser_support.h"
#include "core/config.h"
#include "fuzz/service_reply.h"
#include "network/api_pull.h"
#include "tracking/windows/windows_extended_info_grabber_factory.h"

namespace {

class made_grabber final : public qv::extended_info_grabber {
 public:
  using extended_info_grabber::extended_info_grabber;
  std::string grab() override { return {}; }
};

std::unique_ptr<qv::extended_info_grabber> make(const qv::address_grabber_names& names) {
  return std::make_unique<made_grabber>(names.application, names.browser_key, names.path_id);
}

qv::address_grabber_makers recording_makers() {
  qv::address_grabber_makers makers;
  makers.websocket = make;
  makers.edit_control = make;
  makers.dde = make;
  makers.accessibility = [](const qv::address_grabber_names& names, const qv::accessibility_path_settings& settings) {
    if (settings.tree_depth < qv::windows_extended_info_grabber_factory::min_tree_depth ||
        settings.tree_depth > qv::windows_extended_info_grabber_factory::max_tree_depth)
      qv_fuzz::fail("an accessibility grabber with tree_depth " + std::to_string(settings.tree_depth));
    return make(names);
  };
  return makers;
}

// The member names of the document's objects (top level and "1"), a few.
std::vector<std::string> applications_named(const std::string& text) {
  std::vector<std::string> names{"chrome"};
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  const auto add_keys = [&](const nlohmann::json& object) {
    if (!object.is_object()) return;
    for (const auto& [name, value] : object.items())
      if (names.size() < 16) names.push_back(name);
  };
  add_keys(document);
  if (document.is_object() && document.contains("1")) add_keys(document["1"]);
  return names;
}

void look_up(const std::vector<std::string>& applications) {
  qv::windows_extended_info_grabber_factory factory(recording_makers());
  for (int round = 0; round < 2; ++round) {  // the second round finds the cached chains
    for (const std::string& application : applications) {
      qv::extended_info_grabber& head = factory.get_extended_info_grabber("1", application);
      std::size_t links = 0;
      for (const qv::extended_info_grabber* g = &head; g; g = g->next())
        if (++links > 100000) qv_fuzz::fail("a chain without an end");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  config& settings = config::instance();
  const std::string text = qv_fuzz::text_of(data, size);
  const std::vector<std::string> applications = applications_named(text);

  // The local file; a damaged one falls back to the service, here a failure.
  qv_fuzz::write_file(qv::local_browser_support_path(), text);
  try {
    qv::update_browser_support(settings, []() -> DynamicStructure { throw QVCore::Network::Exception("no service"); });
  } catch (const QVCore::Network::Exception&) {
  }
  look_up(applications);

  // No local file: the service's reply.
  std::filesystem::remove(qv::local_browser_support_path());
  const network::response reply{text, 200, {}};
  try {
    qv::update_browser_support(settings, [&] { return QVCore::Network::API::read_browser_support_list(reply); });
  } catch (const QVCore::Network::Exception&) {
  }
  look_up(applications);
  return 0;
}

#include "tracking/windows/address_grabber_makers.h"

namespace qv {
namespace {

// Stands for a grabber whose way of reading the address this build does not
// have yet: it is chained and named like the real one and never answers.
class unanswering_grabber final : public extended_info_grabber {
 public:
  explicit unanswering_grabber(const address_grabber_names& names)
      : extended_info_grabber(names.application, names.browser_key, names.path_id) {}
  std::string grab() override { return {}; }
};

std::unique_ptr<extended_info_grabber> unanswering(const address_grabber_names& names) {
  return std::make_unique<unanswering_grabber>(names);
}

}  // namespace

address_grabber_makers default_address_grabber_makers() {
  address_grabber_makers makers;
  makers.websocket = unanswering;
  makers.accessibility = [](const address_grabber_names& names, const accessibility_path_settings&) {
    return unanswering(names);
  };
  makers.edit_control = unanswering;
  makers.dde = unanswering;
  return makers;
}

}  // namespace qv

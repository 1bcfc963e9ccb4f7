// Making the Windows address grabber of each path id.
#include "tracking/windows/address_grabber_makers.h"

#include "tracking/common_extended_info_grabber_url_websocket.h"
#include "tracking/windows/windows_extended_info_grabber_url.h"
#include "tracking/windows/windows_extended_info_grabber_url_dde.h"
#include "tracking/windows/windows_extended_info_grabber_url_ie.h"

namespace qv {

address_grabber_makers default_address_grabber_makers() {
  address_grabber_makers makers;
  makers.websocket = [](const address_grabber_names& names) {
    return std::make_unique<common_extended_info_grabber_url_websocket>(names.application, names.browser_key,
                                                                        names.path_id);
  };
  makers.accessibility = [](const address_grabber_names& names, const accessibility_path_settings& settings) {
    return std::make_unique<windows_extended_info_grabber_url>(
        names.application, names.browser_key, names.path_id, settings.tree_depth, settings.use_system_collapsed,
        settings.inject_input, settings.allow_unfocused_url_text);
  };
  makers.edit_control = [](const address_grabber_names& names) {
    return std::make_unique<windows_extended_info_grabber_url_ie>(names.application, names.browser_key, names.path_id);
  };
  makers.dde = [](const address_grabber_names& names) {
    return std::make_unique<windows_extended_info_grabber_url_dde>(names.application, names.browser_key, names.path_id);
  };
  return makers;
}

}  // namespace qv

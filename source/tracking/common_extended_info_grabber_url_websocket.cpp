// The grabber that reads the address a browser extension reported.
#include "tracking/common_extended_info_grabber_url_websocket.h"

#include <utility>

#include "tracking/focus_manager.h"

namespace qv {

common_extended_info_grabber_url_websocket::common_extended_info_grabber_url_websocket(std::string application,
                                                                                       std::string browser_key,
                                                                                       std::string path_id)
    : extended_info_grabber(std::move(application), std::move(browser_key), std::move(path_id)) {}

std::string common_extended_info_grabber_url_websocket::grab() {
  // Only this browser's extension speaks for it. The server's lock is
  // released before FocusManager's is taken.
  auto current = websocket_server::current_url(browser_key_);
  if (!current.fresh) return {};
  std::string block_url;
  FocusManager& focus = FocusManager::instance();
  if (focus.shouldBlockURL(current.url, block_url))
    websocket_server::send_block_instruction(current.url, block_url, focus.getSecondsRemaining());
  return current.url;
}

}  // namespace qv

// The address a browser extension reported over the local websocket. While
// it lives it holds the websocket server, so the server keeps running while a
// browser's chain is cached, and a server that failed to start is tried again
// when the next chain is made.
#pragma once

#include <string>

#include "tracking/extended_info_grabber.h"
#include "tracking/websocket_server.h"

namespace qv {

class common_extended_info_grabber_url_websocket final : public extended_info_grabber {
 public:
  common_extended_info_grabber_url_websocket(std::string application, std::string browser_key, std::string path_id);

  // The fresh address that an extension of this grabber's browser reported,
  // empty when there is none. A blocked address is still returned, after the
  // extensions were told to leave it.
  std::string grab() override;

 private:
  websocket_server::hold server_;
};

}  // namespace qv

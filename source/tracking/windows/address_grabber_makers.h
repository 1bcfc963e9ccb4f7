// How the Windows grabber factory makes the grabber of each path id. The
// factory calls these makers and nothing else, so tests can watch which chain
// it builds, and the client's own grabbers plug in through
// default_address_grabber_makers().
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tracking/extended_info_grabber.h"

namespace qv {

struct address_grabber_names {
  std::string application;
  std::string browser_key;
  std::string path_id;
};

// An accessibility path entry, checked by the factory.
struct accessibility_path_settings {
  int tree_depth = 0;
  bool use_system_collapsed = false;
  bool inject_input = false;
  bool allow_unfocused_url_text = false;
};

struct address_grabber_makers {
  using simple_maker = std::function<std::unique_ptr<extended_info_grabber>(const address_grabber_names&)>;
  using accessibility_maker = std::function<std::unique_ptr<extended_info_grabber>(const address_grabber_names&,
                                                                                   const accessibility_path_settings&)>;

  simple_maker websocket;             // "websocket"
  accessibility_maker accessibility;  // "accessibility"
  simple_maker edit_control;          // "iexplore"
  simple_maker dde;                   // "dde"
};

// The makers of the client's own grabbers.
address_grabber_makers default_address_grabber_makers();

}  // namespace qv

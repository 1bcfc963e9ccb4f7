// Asks a browser that speaks DDE for the address of its window
// ("WWW_GetWindowInfo", item "sURL"). One DDE instance per grab.
#pragma once

#include <string>

#include "tracking/extended_info_grabber.h"

namespace qv {

class windows_extended_info_grabber_url_dde final : public extended_info_grabber {
 public:
  windows_extended_info_grabber_url_dde(std::string application, std::string browser_key, std::string path_id);
  ~windows_extended_info_grabber_url_dde() override;

  std::string grab() override;

 private:
  // The raw reply in the ANSI code page; empty when there is none.
  std::string request_url();

  std::string found_url;
};

}  // namespace qv

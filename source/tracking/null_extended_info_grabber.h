// The grabber handed out when no chain applies: it never has an address.
#pragma once

#include <string>

#include "tracking/extended_info_grabber.h"

namespace qv {

class null_extended_info_grabber final : public extended_info_grabber {
 public:
  null_extended_info_grabber();
  std::string grab() override;
};

}  // namespace qv

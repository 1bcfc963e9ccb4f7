// What an icon handle stands for, for the calls that copy icons (the tray)
// and the driver's views.
#pragma once

#include <optional>

#include "platform/windows_types.h"

namespace platform::detail {

struct icon_info {
  WORD resource;  // the program's icon resource, or the system icon's number
  bool system;
  int size;
};
std::optional<icon_info> icon_info_of(HICON icon);

}  // namespace platform::detail

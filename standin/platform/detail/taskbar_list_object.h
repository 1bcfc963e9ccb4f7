// How the COM class registry makes the taskbar list.
#pragma once

#include "platform/com.h"

namespace platform::detail {
IUnknown* create_taskbar_list();
}  // namespace platform::detail

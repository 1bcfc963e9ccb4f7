// How the COM class registry makes the WMI locator.
#pragma once

#include "platform/com.h"

namespace platform::detail {
const CLSID& wbem_locator_class();
IUnknown* create_wbem_locator();
}  // namespace platform::detail

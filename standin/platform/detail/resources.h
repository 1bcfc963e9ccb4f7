// The registered resources, for the calls that load them.
#pragma once

#include <optional>

#include "platform/resource_registry.h"

namespace platform::detail {
// Only the executable's module (or none, meaning it) holds resources.
std::optional<resources::dialog_template> dialog_resource(HINSTANCE module, LPCWSTR name);
std::optional<resources::icon_resource> icon_resource_of(HINSTANCE module, LPCWSTR name);
}  // namespace platform::detail

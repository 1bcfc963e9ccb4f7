// Making the platform's interface object.
#include "ui/windows/platform_ui.h"

#include "ui/windows/windows_ui.h"

namespace qv {

std::unique_ptr<ui> make_platform_ui() { return std::make_unique<windows_ui>(); }

}  // namespace qv

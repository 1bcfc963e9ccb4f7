// The Windows shell: the process's user-interface object (tray, menus,
// dialogs, the assistant window). Start-up hands make_platform_ui to
// qv::ui::set_shell_maker.
#pragma once

#include <memory>

#include "ui/ui.h"

namespace qv {

std::unique_ptr<ui> make_platform_ui();

}  // namespace qv

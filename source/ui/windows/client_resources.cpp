#include "ui/windows/client_resources.h"

#ifndef _WIN32
#include "platform/resource_registry.h"
#endif

namespace qv::resource {

#ifdef _WIN32

// The executable's resource section holds them.
void register_client_resources() {}

#else

// The stand-in of the resource script.
void register_client_resources() {
  platform::resources::dialog_template assistant;
  // Hidden until shown; a frame the user can move, size, minimise and close.
  assistant.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | DS_SETFONT;
  assistant.ex_style = WS_EX_APPWINDOW;
  assistant.width = 250;
  assistant.height = 400;
  assistant.caption = "Quorvel";
  assistant.font = "Segoe UI";
  assistant.point_size = 9;
  platform::resources::add_dialog(assistant_dialog, assistant);
  for (WORD icon : {icon_active, icon_inactive, icon_error, icon_focus})
    platform::resources::add_icon(icon, {{16, 20, 24, 32, 48}});
}

#endif

}  // namespace qv::resource

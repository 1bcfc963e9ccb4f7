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
  // The set-up panel's controls, hidden until a state shows them; the panel
  // places them itself.
  using control = platform::resources::dialog_control;
  assistant.controls = {
      control{"Static", panel_icon, "", SS_ICON | SS_CENTERIMAGE | SS_REALSIZEIMAGE, 0, 7, 7, 20, 20},
      control{"Static", panel_title, "", SS_LEFT, 0, 30, 7, 200, 20},
      control{"Static", panel_body, "", SS_LEFT, 0, 30, 30, 200, 30},
      control{"Static", panel_detail, "", SS_LEFT, 0, 30, 65, 200, 20},
      control{"msctls_progress32", panel_progress, "", PBS_MARQUEE, 0, 30, 70, 200, 8},
      control{"Static", panel_download_link, "", SS_NOTIFY, 0, 30, 90, 200, 10},
      control{"Static", panel_sign_in_link, "", SS_NOTIFY, 0, 7, 380, 100, 10},
      control{"Button", panel_first_button, "", BS_PUSHBUTTON | WS_TABSTOP, 0, 120, 375, 60, 14},
      control{"Button", panel_second_button, "", BS_PUSHBUTTON | WS_TABSTOP, 0, 185, 375, 60, 14},
  };
  platform::resources::add_dialog(assistant_dialog, assistant);
  for (WORD icon : {icon_active, icon_inactive, icon_error, icon_focus})
    platform::resources::add_icon(icon, {{16, 20, 24, 32, 48}});
}

#endif

}  // namespace qv::resource

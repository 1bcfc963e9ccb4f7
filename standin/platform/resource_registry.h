// The stand-in's resource compiler: the program's dialog templates and icons,
// which a Windows build compiles into the executable from its resource
// script. The program's stand-in of that script registers them by number at
// start-up; CreateDialogParamW, LoadIconW and LoadImageW find them in the
// executable's module. Not a Windows call: production code that must build
// against the real headers never includes this, only the resource stand-in.
// Registrations last for the process (they are the program's image); a
// second one of the same number replaces the first.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_types.h"

namespace platform::resources {

// Positions and sizes in dialog units; texts in UTF-8.
struct dialog_control {
  std::string class_name;  // "Button", "Edit", "Static"
  int id = -1;             // -1: a control without an id (labels, group boxes)
  std::string text{};
  DWORD style = 0;  // WS_CHILD and WS_VISIBLE are the template's to give
  DWORD ex_style = 0;
  short x = 0;
  short y = 0;
  short width = 0;
  short height = 0;
};

struct dialog_template {
  DWORD style = 0;  // WS_VISIBLE makes CreateDialogParamW show it
  DWORD ex_style = 0;
  short x = 0;
  short y = 0;
  short width = 0;
  short height = 0;
  std::string caption{};
  std::string font{};  // empty: no font (the template has no DS_SETFONT)
  WORD point_size = 8;
  std::vector<dialog_control> controls{};
};

// An icon resource: the square sizes (in pixels) of the images it holds.
struct icon_resource {
  std::vector<int> sizes{16, 32, 48};
};

void add_dialog(WORD id, dialog_template dialog);
void add_icon(WORD id, icon_resource icon);

}  // namespace platform::resources

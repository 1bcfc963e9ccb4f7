// Registering the client's dialog templates and icons by number.
#include "ui/windows/client_resources.h"

#ifndef _WIN32
#include <string>
#include <utility>

#include "platform/resource_registry.h"
#include "ui/windows/troubleshooting_controls.h"
#endif

namespace qv::resource {

#ifdef _WIN32

// The executable's resource section holds them.
void register_client_resources() {}

#else

namespace {

using platform::resources::dialog_control;

dialog_control control(std::string class_name, int id, std::string text, DWORD style, short x, short y, short width,
                       short height) {
  return {std::move(class_name), id, std::move(text), style | WS_VISIBLE, 0, x, y, width, height};
}

dialog_control push_button(int id, std::string text, short x, short y, short width) {
  return control("Button", id, std::move(text), BS_PUSHBUTTON | WS_TABSTOP, x, y, width, 14);
}
dialog_control check_box(int id, std::string text, short x, short y, short width) {
  return control("Button", id, std::move(text), BS_AUTOCHECKBOX | WS_TABSTOP, x, y, width, 10);
}
dialog_control label(std::string text, DWORD style, short x, short y, short width, short height) {
  return control("Static", -1, std::move(text), style, x, y, width, height);
}
dialog_control group_box(std::string text, short x, short y, short width, short height) {
  return control("Button", -1, std::move(text), BS_GROUPBOX | WS_GROUP, x, y, width, height);
}
// Read-only: the user reads and selects, never types.
dialog_control read_only_edit(int id, DWORD style, short x, short y, short width, short height) {
  return control("Edit", id, "", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP | style, x, y, width, height);
}

platform::resources::dialog_template troubleshooting_template() {
  namespace id = help_control;
  platform::resources::dialog_template dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
  dialog.width = 317;
  dialog.height = 424;
  dialog.caption = "Quorvel Troubleshooting";
  dialog.font = "MS Shell Dlg";
  dialog.point_size = 8;
  dialog.controls = {
      push_button(id::contact_support, "Contact Support", 230, 6, 80),
      label("Customer Support Information:", SS_LEFT, 7, 8, 163, 9),
      read_only_edit(id::support_text, ES_MULTILINE | WS_BORDER, 7, 25, 303, 82),
      push_button(id::send_debug_log, "Send Debug Log", 7, 112, 78),
      push_button(id::open_config_directory, "Open Config Directory", 120, 112, 84),
      push_button(id::copy_to_clipboard, "Copy to Clipboard", 232, 112, 78),
      group_box("System Tray Icon", 7, 130, 302, 46),
      label("When I click the icon:", SS_LEFT, 16, 141, 100, 8),
      control("Button", id::click_opens_assistant, "Open the Assistant (right-click opens the menu)",
              BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 152, 280, 10),
      control("Button", id::click_opens_menu, "Open the menu (right-click opens the Assistant)", BS_AUTORADIOBUTTON, 16,
              163, 280, 10),
      group_box("Debug Logging Options", 7, 181, 302, 56),
      check_box(id::log_errors, "Errors (Default)", 16, 191, 66),
      check_box(id::log_warnings, "Warnings", 16, 202, 46),
      check_box(id::log_debug_statements, "Debug Statements", 16, 213, 75),
      check_box(id::log_user_interface, "User Interface", 16, 224, 63),
      check_box(id::log_scan_information, "Scan Information", 108, 191, 71),
      check_box(id::log_network, "Network", 108, 202, 43),
      check_box(id::log_service, "Service", 108, 213, 39),
      check_box(id::log_url_capturing, "URL Capturing", 108, 224, 62),
      check_box(id::log_user_1, "User 1", 201, 191, 37),
      check_box(id::log_user_2, "User 2", 201, 202, 37),
      check_box(id::log_user_3, "User 3", 201, 213, 37),
      check_box(id::log_user_4, "User 4", 201, 224, 37),
      check_box(id::log_cdtor, "C/DTOR", 256, 191, 42),
      label("Debug Log Location", SS_LEFT, 15, 246, 64, 8),
      read_only_edit(id::debug_log_location, WS_BORDER, 80, 244, 229, 13),
      group_box("Current Scan Information", 15, 266, 294, 151),
  };
  // The scan information: a right-aligned label ending at x 74, its field
  // beside it.
  struct scan_row {
    const char* label;
    int id;
    short width;
  };
  constexpr scan_row rows[] = {
      {"Idle Time", id::idle_time, 30},
      {"OS Username", id::os_username, 220},
      {"Machine Name", id::machine_name, 220},
      {"Application Name", id::application_name, 220},
      {"Application Vers", id::application_version, 220},
      {"Window Title", id::window_title, 220},
      {"Extended Info", id::extended_info, 220},
      {"URL Source", id::url_source, 220},
      {"SSL Status", id::ssl_status, 220},
  };
  short y = 282;
  for (const scan_row& row : rows) {
    dialog.controls.push_back(label(row.label, SS_RIGHT, 14, y, 60, 8));
    dialog.controls.push_back(read_only_edit(row.id, 0, 79, static_cast<short>(y - 2), row.width, 12));
    y = static_cast<short>(y + 14);
  }
  return dialog;
}

}  // namespace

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
  platform::resources::add_dialog(troubleshooting_dialog, troubleshooting_template());
  for (WORD icon : {icon_active, icon_inactive, icon_error, icon_focus})
    platform::resources::add_icon(icon, {{16, 20, 24, 32, 48}});
}

#endif

}  // namespace qv::resource

// The client's own resources by number: the assistant window's and the
// troubleshooting dialog's templates and the tray and window icons. A Windows build compiles them into
// the executable from its resource script; the stand-in's build registers
// them at start-up (register_client_resources).
#pragma once

#include "platform/windows.h"

namespace qv::resource {

inline constexpr WORD assistant_dialog = 124;
inline constexpr WORD troubleshooting_dialog = 118;  // its controls: ui/windows/troubleshooting_controls.h
inline constexpr WORD icon_active = 108;             // the ordinary icon, and the window's and balloons' icon
inline constexpr WORD icon_inactive = 109;           // paused, logging off or outside the logging hours
inline constexpr WORD icon_error = 123;              // an error, or unread notifications
inline constexpr WORD icon_focus = 129;              // a focus session or timer

// The assistant window's set-up panel, hidden controls of its template.
inline constexpr int panel_icon = 311;
inline constexpr int panel_title = 312;
inline constexpr int panel_body = 313;
inline constexpr int panel_detail = 314;
inline constexpr int panel_progress = 315;
inline constexpr int panel_download_link = 316;
inline constexpr int panel_sign_in_link = 317;
inline constexpr int panel_first_button = 318;
inline constexpr int panel_second_button = 319;

// Makes the resources above findable in the executable's module. Idempotent;
// nothing to do where the executable carries them itself.
void register_client_resources();

}  // namespace qv::resource

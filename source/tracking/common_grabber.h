// Lifting entries of the focus session's block list by a window title: the
// service's own page shows "Quorvel Unblock: <site>" (or "all") in its title.
#pragma once

#include <string>

namespace common_grabber {

// `title` is the foreground window's title, `page_address` the address the
// browser shows in front. Only a page of the service's own site (the setting
// `url`) is obeyed: any other page or program can put the marker in its title.
void unblock_by_window_title(const std::string& title, const std::string& page_address);

// Whether the address is a page of the service's own site: its host (read as
// a browser reads it, after an optional http or https scheme) is the host of
// the setting `url` (without a leading "www.") or one of its subdomains,
// letters compared without case. "evil-<host>" and "<host>.evil.net" are not.
bool is_service_page(const std::string& page_address);

}  // namespace common_grabber

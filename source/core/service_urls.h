// Addresses of the service's pages, built from the `url` setting at each call.
#pragma once

#include <string>
#include <string_view>

std::string dashboard_url();
// The support text is escaped: it is free text over several lines.
std::string quickhelp_url(std::string_view support_info);
std::string blocked_url_page(std::string_view address);
std::string blocked_app_page(std::string_view name);
std::string activation_page_url();

// The addresses of the service's pages, from the url setting.
#include "core/service_urls.h"

#include "core/config.h"
#include "core/text_util.h"

namespace {
std::string site() { return "https://" + config::instance().url.get(); }
}  // namespace

std::string dashboard_url() { return site() + "/dashboard" + "?src=client"; }

std::string quickhelp_url(std::string_view support_info) {
  return site() + "/quickhelp?support_info=" + util::url_escape(support_info) + "&src=client";
}

std::string blocked_url_page(std::string_view address) { return site() + "/focus/url/" + util::url_escape(address); }

std::string blocked_app_page(std::string_view name) { return site() + "/focus/app/" + util::url_escape(name); }

std::string activation_page_url() { return site() + "/qvx/activation"; }

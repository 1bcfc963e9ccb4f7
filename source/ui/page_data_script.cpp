// The script run in each new document of the assistant page.
#include "ui/page_data_script.h"

#include <nlohmann/json.hpp>

namespace qv {
namespace {

// A JS literal for `value`: JSON text is a valid expression, so nothing from
// outside is ever pasted into the script as code.
std::string literal(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string page_data_script(const std::string& data_key, bool sounds_on, const std::string& page_url,
                             const std::string& dashboard_address, bool dark_mode) {
  const std::string key = data_key.empty() ? literal(nullptr) : literal(data_key);
  const std::string dashboard = dashboard_address.empty() ? literal(nullptr) : literal(dashboard_address);
  // The address is compared without its query and fragment: the page may
  // route by fragment, and either still names the cached file. A frame, or a
  // top document anywhere else (a page the view was navigated to), must
  // never see the key.
  return "(function(){var hostPage=" + literal(page_url) +
         ";var atHostPage=false;try{var a=String(window.location.href);var i=a.search(/[?#]/);if(i>=0)a=a.slice(0,i);"
         "atHostPage=window.top===window&&a===hostPage;}catch(e){}var hostKey=atHostPage?" +
         key + ":null;var hostDashboard=atHostPage?" + dashboard + ":null;var hostSoundsOn=" + literal(sounds_on) +
         ";var hostDark=" + literal(dark_mode) +
         ";var stored;Object.defineProperty(window,'QVDATA',{configurable:true,enumerable:true,"
         "get:function(){return stored;},set:function(v){if(v&&typeof v==='object'){v.analytic_api_key=hostKey;"
         "v.ui_sounds_on=hostSoundsOn;v.dashboard_url=hostDashboard;v.dark_mode=hostDark;}stored=v;}});})();";
}

}  // namespace qv

// The base of the browser-address grabbers.
#include "tracking/extended_info_grabber.h"

#include "core/config.h"

namespace qv {

extended_info_grabber::extended_info_grabber(std::string application, std::string browser_key, std::string path_id)
    : application_(std::move(application)),
      browser_key_(std::move(browser_key)),
      path_id_(std::move(path_id)),
      config_(&config::instance()) {}

// next_ goes after this body: the head of a chain is deleted before the rest.
extended_info_grabber::~extended_info_grabber() = default;

}  // namespace qv

// The grabber that never has an address.
#include "tracking/null_extended_info_grabber.h"

namespace qv {

null_extended_info_grabber::null_extended_info_grabber()
    : extended_info_grabber("null-grabber", "null-grabber", "null-grabber") {}

std::string null_extended_info_grabber::grab() { return {}; }

}  // namespace qv

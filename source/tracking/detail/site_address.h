// Reading an address's scheme and host lives in core, where the filter of the
// service's configuration needs it too.
#pragma once

#include "core/detail/site_address.h"

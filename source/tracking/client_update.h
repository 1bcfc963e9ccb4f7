// The client's own services for self-update: the download through the
// service client, the alert through the user interface.
#pragma once

#include "core/windows/self_update.h"

namespace qv {

update_services client_update_services();

// Selects the installer channel (0 release, 1 beta) and runs the update on
// the calling thread.
void run_client_update(int channel);

}  // namespace qv

// The interface's side of what the layers below ask of it
// (core/ui_requests.h): each request goes to the process-wide qv::ui object
// of the moment, or to the assistant page's cache.
#pragma once

#include <memory>

#include "core/ui_requests.h"

namespace qv {

std::shared_ptr<ui_requests> make_ui_request_handler();

// Start-up (and the programs that stand in for it) call this once, before
// the worker threads start.
void install_ui_request_handler();

}  // namespace qv

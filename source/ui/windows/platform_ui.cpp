#include "ui/windows/platform_ui.h"

#include <stdexcept>

namespace qv {

// The Windows shell is not part of this build yet; until it is, the
// process-wide object exists only where a test puts one.
std::unique_ptr<ui> make_platform_ui() {
  throw std::logic_error("[ui::instance] this build has no user-interface shell");
}

}  // namespace qv

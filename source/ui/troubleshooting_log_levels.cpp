// The troubleshooting window's log-level check boxes.
#include "ui/troubleshooting_log_levels.h"

#include "core/config.h"

namespace qv {

void ui::show_debug_log_level() {
  const log_level mask = cfg->debug_log_level.get();
  for (const log_level_box& box : log_level_boxes) (this->*box.set_checked)((mask & box.bit) != 0);
}

void ui::read_debug_log_level() {
  // Bits without a box (LOG_ALWAYS, 0x400, 0x800, above 0x8000) stay as set.
  log_level mask = cfg->debug_log_level.get();
  for (const log_level_box& box : log_level_boxes) {
    if ((this->*box.is_checked)())
      mask |= box.bit;
    else
      mask &= ~box.bit;
  }
  cfg->debug_log_level.set(mask);
  cfg->save();
}

}  // namespace qv

// The thirteen debug-log check boxes and debug_log_level, both ways.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "ui/troubleshooting_log_levels.h"
#include "ui/ui.h"

namespace {

// The bits of each box, in the window's order (errors ... user 4).
constexpr log_level box_bits[13] = {0x2,   0x4,   0x8,    0x10,   0x20,   0x40,  0x80,
                                    0x100, 0x200, 0x1000, 0x2000, 0x4000, 0x8000};
// Bits without a box: LOG_ALWAYS, 0x400, 0x800 and one above 0x8000.
constexpr log_level boxless_bits = 0x1 | 0x400 | 0x800 | 0x10000;

class LogLevelBoxes : public qv_test::sandboxed_test {
 protected:
  LogLevelBoxes() : shell(qv_test::recording_ui::install()), cfg(config::instance()) {}
  ~LogLevelBoxes() override { qv::ui::set_instance_for_tests(nullptr); }

  // The level as the configuration file now holds it.
  static log_level saved_level() {
    config reread;
    reread.load_from_disk(config::file_path());
    return reread.debug_log_level.get();
  }

  qv_test::recording_ui& shell;
  config& cfg;
};

TEST_F(LogLevelBoxes, TheTableIsTheWindowsOrder) {
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(qv::log_level_boxes[i].bit, box_bits[i]) << i;
}

TEST_F(LogLevelBoxes, EachBitChecksItsOwnBoxOnly) {
  for (std::size_t i = 0; i < 13; ++i) {
    cfg.debug_log_level.set(box_bits[i] | boxless_bits);
    shell.show_debug_log_level();
    for (std::size_t box = 0; box < 13; ++box) EXPECT_EQ(shell.log_boxes[box].load(), box == i) << i << " " << box;
  }
  EXPECT_EQ(shell.count("set_log_user_2_checked"), 13u);
}

TEST_F(LogLevelBoxes, TickingOneBoxSetsItsBitKeepsTheOthersAndSaves) {
  const log_level before = LOG_ERRORS | LOG_NETWORK | boxless_bits;
  for (std::size_t i = 0; i < 13; ++i) {
    cfg.debug_log_level.set(before);
    shell.show_debug_log_level();
    shell.log_boxes[i] = !shell.log_boxes[i];  // the user clicks box i
    shell.read_debug_log_level();
    EXPECT_EQ(cfg.debug_log_level.get(), before ^ box_bits[i]) << i;
    EXPECT_EQ(saved_level(), before ^ box_bits[i]) << i;
  }
  EXPECT_EQ(shell.count("is_log_user_4_checked"), 13u);
}

TEST_F(LogLevelBoxes, CheckingUserTwoKeepsLogAlwaysAndAHandSetBit) {
  cfg.debug_log_level.set(LOG_ALWAYS | LOG_ERRORS | 0x400);
  shell.show_debug_log_level();
  shell.log_boxes[10] = true;
  shell.read_debug_log_level();
  EXPECT_EQ(cfg.debug_log_level.get(), LOG_ALWAYS | LOG_ERRORS | 0x400 | LOG_USER_2);
  shell.log_boxes[0] = false;
  shell.read_debug_log_level();
  EXPECT_EQ(cfg.debug_log_level.get(), LOG_ALWAYS | 0x400 | LOG_USER_2);
}

}  // namespace

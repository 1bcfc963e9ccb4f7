#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "core/config.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "ui/ui.h"

namespace {

int shells_made = 0;

std::unique_ptr<qv::ui> make_recording_shell() {
  ++shells_made;
  return std::make_unique<qv_test::recording_ui>();
}

class UiShell : public qv_test::sandboxed_test {
 protected:
  UiShell() {
    shells_made = 0;
    qv::ui::set_instance_for_tests(nullptr);
  }
  ~UiShell() override {
    qv::ui::set_shell_maker(nullptr);
    qv::ui::set_instance_for_tests(nullptr);
  }
};

TEST_F(UiShell, WithoutAShellMakerThereIsNoInterfaceObject) {
  qv::ui::set_shell_maker(nullptr);
  try {
    qv::ui::instance();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "[ui::instance] no user-interface shell is installed");
  }
}

TEST_F(UiShell, TheInstalledShellIsMadeOnceAndSetUp) {
  qv::ui::set_shell_maker(&make_recording_shell);
  auto* made = dynamic_cast<qv_test::recording_ui*>(qv::ui::instance());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(qv::ui::instance(), made);
  EXPECT_EQ(shells_made, 1);
  EXPECT_EQ(made->count("InitInstance"), 1u);
}

// A shell with a thread that asks for the process-wide object only as the
// shell is let go, as a page task finishing at the end of the run does. What
// it saw outlives the shell.
const void* seen_by_late_thread = nullptr;

class shell_with_a_late_thread : public qv_test::recording_ui {
 public:
  void end_background_work() override {
    std::thread late([] { seen_by_late_thread = qv::ui::instance(); });
    late.join();
  }
};

TEST_F(UiShell, AThreadEndingAsTheShellIsLetGoStillFindsItAndMakesNoSecondShell) {
  qv::ui::set_shell_maker(&make_recording_shell);
  for (const bool by_release : {true, false}) {
    SCOPED_TRACE(by_release ? "release_instance" : "set_instance_for_tests");
    seen_by_late_thread = nullptr;
    auto owned = std::make_unique<shell_with_a_late_thread>();
    const void* shell = owned.get();
    qv::ui::set_instance_for_tests(std::move(owned));
    if (by_release)
      qv::ui::release_instance();
    else
      qv::ui::set_instance_for_tests(nullptr);
    EXPECT_EQ(seen_by_late_thread, shell);
    EXPECT_EQ(shells_made, 0);
  }
}

}  // namespace

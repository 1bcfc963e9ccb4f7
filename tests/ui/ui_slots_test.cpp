#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "ui/ui.h"

namespace {

using testing::ElementsAre;

// The virtual-table index of a virtual member function. On the Itanium C++
// ABI (GCC and Clang on Linux) a pointer to a virtual member holds 1 + the
// entry's byte offset in the table.
template <typename F>
std::ptrdiff_t table_index(F member) {
  static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  EXPECT_EQ(raw[0] % sizeof(void*), 1u) << "not a virtual member";
  return static_cast<std::ptrdiff_t>((raw[0] - 1) / sizeof(void*));
}

// The destructor (slot 11) takes two table entries on this ABI.
std::ptrdiff_t entry_of_slot(int slot) { return slot < 11 ? slot : slot + 1; }

class UiSlots : public qv_test::sandboxed_test {
 protected:
  UiSlots() {
    debug_log::init();
    config::instance().debug_log_level.set(0xFFFF);
  }
  ~UiSlots() override { qv::ui::set_instance_for_tests(nullptr); }
};

TEST_F(UiSlots, VirtualOperationsStandInSlotOrder) {
  using ui = qv::ui;
  const std::vector<std::pair<int, std::ptrdiff_t>> slots = {
      {0, table_index(&ui::send_javascript_to_assistant_webview)},
      {1, table_index(&ui::install_key_injection_script)},
      {2, table_index(&ui::show_assistant_window)},
      {3, table_index(&ui::show_setup_window)},
      {4, table_index(&ui::hide_assistant_window)},
      {5, table_index(&ui::is_assistant_window_visible)},
      {6, table_index(&ui::set_assistant_always_on_top)},
      {7, table_index(&ui::set_assistant_height)},
      {8, table_index(&ui::set_assistant_width)},
      {9, table_index(&ui::set_assistant_dark_mode)},
      {10, table_index(&ui::reload_assistant_window)},
      {12, table_index(&ui::InitInstance)},
      {13, table_index(&ui::run_message_loop)},
      {14, table_index(&ui::before_assistant_cache_reset)},
      {15, table_index(&ui::after_assistant_cache_reset)},
      {16, table_index(&ui::ux_open_url)},
      {17, table_index(&ui::show_message_box)},
      {18, table_index(&ui::show_confirm_box)},
      {19, table_index(&ui::open_help_info)},
      {20, table_index(&ui::quit)},
      {21, table_index(&ui::reserved_operation)},
      {22, table_index(&ui::on_activated)},
      {23, table_index(&ui::join_meeting)},
      {24, table_index(&ui::set_tray_icon_state)},
      {25, table_index(&ui::set_tray_icon_for_session)},
      {26, table_index(&ui::get_tray_icon_state)},
      {27, table_index(&ui::ux_display_alert_message)},
      {28, table_index(&ui::play_sound)},
      {29, table_index(&ui::set_help_info_text)},
      {30, table_index(&ui::open_in_file_browser)},
      {31, table_index(&ui::show_update_check_result)},
      {32, table_index(&ui::is_help_window_visible)},
      {33, table_index(&ui::debug_log_level_changed)},
      {34, table_index(&ui::set_help_debug_log_location)},
      {35, table_index(&ui::set_help_idle_time)},
      {36, table_index(&ui::set_help_os_username)},
      {37, table_index(&ui::set_help_machine_name)},
      {38, table_index(&ui::set_help_application_name)},
      {39, table_index(&ui::set_help_application_version)},
      {40, table_index(&ui::set_help_window_title)},
      {41, table_index(&ui::set_help_extended_info)},
      {42, table_index(&ui::set_help_url_source)},
      {43, table_index(&ui::set_help_ssl_status)},
      {44, table_index(&ui::is_log_errors_checked)},
      {45, table_index(&ui::is_log_warnings_checked)},
      {46, table_index(&ui::is_log_scan_information_checked)},
      {47, table_index(&ui::is_log_debug_statements_checked)},
      {48, table_index(&ui::is_log_cdtor_checked)},
      {49, table_index(&ui::is_log_user_interface_checked)},
      {50, table_index(&ui::is_log_network_checked)},
      {51, table_index(&ui::is_log_service_checked)},
      {52, table_index(&ui::is_log_url_capturing_checked)},
      {53, table_index(&ui::is_log_user_1_checked)},
      {54, table_index(&ui::is_log_user_2_checked)},
      {55, table_index(&ui::is_log_user_3_checked)},
      {56, table_index(&ui::is_log_user_4_checked)},
      {57, table_index(&ui::set_log_errors_checked)},
      {58, table_index(&ui::set_log_warnings_checked)},
      {59, table_index(&ui::set_log_scan_information_checked)},
      {60, table_index(&ui::set_log_debug_statements_checked)},
      {61, table_index(&ui::set_log_cdtor_checked)},
      {62, table_index(&ui::set_log_user_interface_checked)},
      {63, table_index(&ui::set_log_network_checked)},
      {64, table_index(&ui::set_log_service_checked)},
      {65, table_index(&ui::set_log_url_capturing_checked)},
      {66, table_index(&ui::set_log_user_1_checked)},
      {67, table_index(&ui::set_log_user_2_checked)},
      {68, table_index(&ui::set_log_user_3_checked)},
      {69, table_index(&ui::set_log_user_4_checked)},
  };
  for (const auto& [slot, index] : slots) EXPECT_EQ(index, entry_of_slot(slot)) << "slot " << slot;
}

TEST_F(UiSlots, OwnBodiesOfTheBaseClass) {
  qv_test::recording_ui shell;
  qv::ui& base = shell;
  qv::ui::session_display timer;
  timer.is_timer = true;
  timer.kind = "timer";
  qv::ui::session_display session;
  session.kind = "focus_session";
  base.set_tray_icon_for_session(timer);
  base.set_tray_icon_for_session(session);
  EXPECT_THAT(shell.first_arguments_of("set_tray_icon_state"), ElementsAre("6", "5"));
  EXPECT_EQ(base.get_tray_icon_state(), 5);
  EXPECT_FALSE(base.qv::ui::show_confirm_box("Sure?", "Quorvel"));  // the base's own body
  // The stand-in answers what the test set, and records the answer.
  shell.confirm_answer = true;
  EXPECT_TRUE(base.show_confirm_box("Sure?", "Quorvel"));
  EXPECT_THAT(shell.calls_of("show_confirm_box").back().arguments, ElementsAre("Sure?", "Quorvel", "true"));

  // The recording stand-in records every slot with its number and arguments.
  base.set_help_idle_time(42);
  base.set_log_network_checked(true);
  EXPECT_TRUE(base.is_log_network_checked());
  EXPECT_FALSE(base.is_log_errors_checked());
  const auto calls = shell.calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[calls.size() - 4].slot, 35);
  EXPECT_THAT(calls[calls.size() - 4].arguments, ElementsAre("42"));
  EXPECT_EQ(calls[calls.size() - 3].slot, 63);
  EXPECT_EQ(calls.back().slot, 44);
}

TEST_F(UiSlots, ConstructionStartsFromTheDocumentedValuesAndLogs) {
  {
    qv_test::recording_ui shell;
    EXPECT_EQ(shell.cfg, &config::instance());
    EXPECT_FALSE(shell.assistant_ready);
    EXPECT_FALSE(shell.initialized);
    EXPECT_TRUE(shell.refresh_all_fields);
    EXPECT_EQ(shell.offline_idle_start, invalid_time());
    EXPECT_EQ(shell.help_info_ticks, 10);
    EXPECT_EQ(shell.connection_test_ticks, 0);
    EXPECT_EQ(shell.shown_debug_log_level, 0u);
    EXPECT_EQ(shell.schedule_stop_ms.load(), 0);
    EXPECT_FALSE(shell.watched_session_end);
    EXPECT_TRUE(qv_test::log_contains("[common_ui]ctor"));
    EXPECT_FALSE(qv_test::log_contains("[common_ui]dtor"));
    shell.queue_alert_message("left at exit");
  }
  EXPECT_TRUE(qv_test::log_contains("[common_ui]dtor"));
}

TEST_F(UiSlots, ProcessWideObjectCanBeReplacedForTests) {
  qv_test::recording_ui& first = qv_test::recording_ui::install();
  EXPECT_EQ(qv::ui::instance(), &first);
  EXPECT_EQ(qv::ui::instance(), &first);
  EXPECT_EQ(first.count("InitInstance"), 0u);  // a replacement is not set up

  qv_test::recording_ui& second = qv_test::recording_ui::install();  // the first one is deleted
  EXPECT_EQ(qv::ui::instance(), &second);
  qv::ui::send_javascript("QVX.client.x();");
  EXPECT_EQ(second.pop_event().javascript, "QVX.client.x();");
}

}  // namespace

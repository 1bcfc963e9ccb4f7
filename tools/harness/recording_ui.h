// A headless user-interface object for the tests, the demo, the benchmarks
// and the crash test's child: every virtual operation (all but the
// destructor) is recorded with its slot number and its arguments as text,
// and answers what the test set. Operations with a body of their own in
// qv::ui are recorded, then run that body (show_confirm_box answers what
// the test set). Any thread may call it.
// install() also installs the interface's request handler, so what the
// layers below ask of the interface reaches it.
// Header-only: qv_harness does not link the interface library, only programs
// that link qv_ui include this.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/ui.h"
#include "ui/ui_request_handler.h"

namespace qv_test {

class recording_ui : public qv::ui {
 public:
  struct call {
    int slot = 0;
    std::string name;
    std::vector<std::string> arguments;
  };

  // Makes one and puts it in the place of the process-wide object.
  static recording_ui& install() {
    auto made = std::make_unique<recording_ui>();
    recording_ui& installed = *made;
    qv::ui::set_instance_for_tests(std::move(made));
    qv::install_ui_request_handler();
    return installed;
  }

  std::vector<call> calls() const {
    std::lock_guard lock(calls_mutex_);
    return calls_;
  }
  // The calls of one operation, in order.
  std::vector<call> calls_of(const std::string& name) const {
    std::lock_guard lock(calls_mutex_);
    std::vector<call> found;
    for (const call& c : calls_)
      if (c.name == name) found.push_back(c);
    return found;
  }
  // The first argument of each call of one operation.
  std::vector<std::string> first_arguments_of(const std::string& name) const {
    std::vector<std::string> found;
    for (const call& c : calls_of(name)) found.push_back(c.arguments.empty() ? std::string() : c.arguments.front());
    return found;
  }
  std::size_t count(const std::string& name) const { return calls_of(name).size(); }
  void clear_calls() {
    std::lock_guard lock(calls_mutex_);
    calls_.clear();
  }

  // Answers.
  std::atomic<bool> assistant_visible{false};
  std::atomic<bool> help_visible{false};
  std::atomic<int> message_loop_result{0};
  // What show_confirm_box answers: Cancel, as the base class, unless set.
  std::atomic<bool> confirm_answer{false};
  // What get_tray_icon_state answers: the last state set.
  std::atomic<int> tray_state{0};
  // The troubleshooting check boxes, errors to user_4.
  std::array<std::atomic<bool>, 13> log_boxes{};

  void send_javascript_to_assistant_webview(const std::string& script) override {
    record(0, "send_javascript_to_assistant_webview", {script});
  }
  void install_key_injection_script() override { record(1, "install_key_injection_script"); }
  void show_assistant_window() override { record(2, "show_assistant_window"); }
  void show_setup_window() override { record(3, "show_setup_window"); }
  void hide_assistant_window() override { record(4, "hide_assistant_window"); }
  bool is_assistant_window_visible() override {
    record(5, "is_assistant_window_visible");
    return assistant_visible;
  }
  void set_assistant_always_on_top(bool on_top) override { record(6, "set_assistant_always_on_top", {flag(on_top)}); }
  void set_assistant_height(int css_pixels) override {
    record(7, "set_assistant_height", {std::to_string(css_pixels)});
  }
  void set_assistant_width(int css_pixels) override { record(8, "set_assistant_width", {std::to_string(css_pixels)}); }
  void set_assistant_dark_mode(bool dark) override { record(9, "set_assistant_dark_mode", {flag(dark)}); }
  void reload_assistant_window() override { record(10, "reload_assistant_window"); }
  void InitInstance() override { record(12, "InitInstance"); }
  int run_message_loop() override {
    record(13, "run_message_loop");
    return message_loop_result;
  }
  void before_assistant_cache_reset() override { record(14, "before_assistant_cache_reset"); }
  void after_assistant_cache_reset() override { record(15, "after_assistant_cache_reset"); }
  void ux_open_url(const std::string& url) override { record(16, "ux_open_url", {url}); }
  void show_message_box(const std::string& text, const std::string& caption) override {
    record(17, "show_message_box", {text, caption});
  }
  // Recorded with its text, its caption and the answer it gave.
  bool show_confirm_box(const std::string& text, const std::string& caption) override {
    const bool answer = confirm_answer;
    record(18, "show_confirm_box", {text, caption, flag(answer)});
    return answer;
  }
  void open_help_info() override { record(19, "open_help_info"); }
  void quit() override { record(20, "quit"); }
  void reserved_operation() override { record(21, "reserved_operation"); }
  void on_activated() override { record(22, "on_activated"); }
  void join_meeting(const std::string& expires_at, const std::string& meeting_url) override {
    record(23, "join_meeting", {expires_at, meeting_url});
  }
  void set_tray_icon_state(int state) override {
    record(24, "set_tray_icon_state", {std::to_string(state)});
    tray_state = state;
  }
  void set_tray_icon_for_session(const session_display& session) override {
    record(25, "set_tray_icon_for_session", {session.kind + ":" + session.display});
    qv::ui::set_tray_icon_for_session(session);
  }
  int get_tray_icon_state() override {
    record(26, "get_tray_icon_state");
    return tray_state;
  }
  void ux_display_alert_message(const std::string& text) override { record(27, "ux_display_alert_message", {text}); }
  void play_sound(const std::string& file_name) override { record(28, "play_sound", {file_name}); }
  void set_help_info_text(const std::string& text) override { record(29, "set_help_info_text", {text}); }
  void open_in_file_browser(const std::string& folder) override { record(30, "open_in_file_browser", {folder}); }
  void show_update_check_result(bool update_available) override {
    record(31, "show_update_check_result", {flag(update_available)});
  }
  bool is_help_window_visible() override {
    record(32, "is_help_window_visible");
    return help_visible;
  }
  void debug_log_level_changed(int mask) override { record(33, "debug_log_level_changed", {std::to_string(mask)}); }
  void set_help_debug_log_location(const std::string& text) override {
    record(34, "set_help_debug_log_location", {text});
  }
  void set_help_idle_time(int seconds) override { record(35, "set_help_idle_time", {std::to_string(seconds)}); }
  void set_help_os_username(const std::string& text) override { record(36, "set_help_os_username", {text}); }
  void set_help_machine_name(const std::string& text) override { record(37, "set_help_machine_name", {text}); }
  void set_help_application_name(const std::string& text) override { record(38, "set_help_application_name", {text}); }
  void set_help_application_version(const std::string& text) override {
    record(39, "set_help_application_version", {text});
  }
  void set_help_window_title(const std::string& text) override { record(40, "set_help_window_title", {text}); }
  void set_help_extended_info(const std::string& text) override { record(41, "set_help_extended_info", {text}); }
  void set_help_url_source(const std::string& text) override { record(42, "set_help_url_source", {text}); }
  void set_help_ssl_status(const std::string& text) override { record(43, "set_help_ssl_status", {text}); }
  bool is_log_errors_checked() override {
    record(44, "is_log_errors_checked");
    return log_boxes[0];
  }
  bool is_log_warnings_checked() override {
    record(45, "is_log_warnings_checked");
    return log_boxes[1];
  }
  bool is_log_scan_information_checked() override {
    record(46, "is_log_scan_information_checked");
    return log_boxes[2];
  }
  bool is_log_debug_statements_checked() override {
    record(47, "is_log_debug_statements_checked");
    return log_boxes[3];
  }
  bool is_log_cdtor_checked() override {
    record(48, "is_log_cdtor_checked");
    return log_boxes[4];
  }
  bool is_log_user_interface_checked() override {
    record(49, "is_log_user_interface_checked");
    return log_boxes[5];
  }
  bool is_log_network_checked() override {
    record(50, "is_log_network_checked");
    return log_boxes[6];
  }
  bool is_log_service_checked() override {
    record(51, "is_log_service_checked");
    return log_boxes[7];
  }
  bool is_log_url_capturing_checked() override {
    record(52, "is_log_url_capturing_checked");
    return log_boxes[8];
  }
  bool is_log_user_1_checked() override {
    record(53, "is_log_user_1_checked");
    return log_boxes[9];
  }
  bool is_log_user_2_checked() override {
    record(54, "is_log_user_2_checked");
    return log_boxes[10];
  }
  bool is_log_user_3_checked() override {
    record(55, "is_log_user_3_checked");
    return log_boxes[11];
  }
  bool is_log_user_4_checked() override {
    record(56, "is_log_user_4_checked");
    return log_boxes[12];
  }
  void set_log_errors_checked(bool checked) override {
    record(57, "set_log_errors_checked", {flag(checked)});
    log_boxes[0] = checked;
  }
  void set_log_warnings_checked(bool checked) override {
    record(58, "set_log_warnings_checked", {flag(checked)});
    log_boxes[1] = checked;
  }
  void set_log_scan_information_checked(bool checked) override {
    record(59, "set_log_scan_information_checked", {flag(checked)});
    log_boxes[2] = checked;
  }
  void set_log_debug_statements_checked(bool checked) override {
    record(60, "set_log_debug_statements_checked", {flag(checked)});
    log_boxes[3] = checked;
  }
  void set_log_cdtor_checked(bool checked) override {
    record(61, "set_log_cdtor_checked", {flag(checked)});
    log_boxes[4] = checked;
  }
  void set_log_user_interface_checked(bool checked) override {
    record(62, "set_log_user_interface_checked", {flag(checked)});
    log_boxes[5] = checked;
  }
  void set_log_network_checked(bool checked) override {
    record(63, "set_log_network_checked", {flag(checked)});
    log_boxes[6] = checked;
  }
  void set_log_service_checked(bool checked) override {
    record(64, "set_log_service_checked", {flag(checked)});
    log_boxes[7] = checked;
  }
  void set_log_url_capturing_checked(bool checked) override {
    record(65, "set_log_url_capturing_checked", {flag(checked)});
    log_boxes[8] = checked;
  }
  void set_log_user_1_checked(bool checked) override {
    record(66, "set_log_user_1_checked", {flag(checked)});
    log_boxes[9] = checked;
  }
  void set_log_user_2_checked(bool checked) override {
    record(67, "set_log_user_2_checked", {flag(checked)});
    log_boxes[10] = checked;
  }
  void set_log_user_3_checked(bool checked) override {
    record(68, "set_log_user_3_checked", {flag(checked)});
    log_boxes[11] = checked;
  }
  void set_log_user_4_checked(bool checked) override {
    record(69, "set_log_user_4_checked", {flag(checked)});
    log_boxes[12] = checked;
  }

 private:
  static std::string flag(bool value) { return value ? "true" : "false"; }
  void record(int slot, const char* name, std::vector<std::string> arguments = {}) {
    std::lock_guard lock(calls_mutex_);
    calls_.push_back(call{slot, name, std::move(arguments)});
  }

  mutable std::mutex calls_mutex_;
  std::vector<call> calls_;
};

}  // namespace qv_test

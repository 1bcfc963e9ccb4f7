// The shell pumped on the test's thread with its assistant's web view over
// the fake engine: what the web view holds and shows, in the terms the
// assistant's tests ask about.
#pragma once

#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/driver.h"
#include "ui/assistant_page_address.h"
#include "ui/windows/detail/shell_fixture.h"

namespace qv_test {

class assistant_test : public pumped_shell_test {
 protected:
  // The shell made and every web-view completion delivered: the page shown.
  void open_page() {
    make_shell();
    platform::driver::pump_messages();
  }
  // A new shell in place of the last one, its page shown.
  void reopen_page() {
    if (shell) shell->join_assistant_threads();
    qv::ui::set_instance_for_tests(nullptr);
    shell = nullptr;
    open_page();
  }
  static std::wstring page_url() { return util::utf8_to_wide(qv::assistant_page_url()); }
  static platform::driver::web_view_record view() { return platform::driver::web_view().value(); }
  // The page-data scripts documents made from now on run.
  static std::vector<std::wstring> live_page_data_scripts() {
    std::vector<std::wstring> live;
    for (const auto& s : view().scripts)
      if (s.registered && !s.removed && s.text.find(L"QVDATA") != std::wstring::npos) live.push_back(s.text);
    return live;
  }
  static std::optional<platform::driver::web_view_document> top_document() {
    for (const auto& d : platform::driver::web_view_documents())
      if (d.top && d.current) return d;
    return std::nullopt;
  }
  // The addresses handed to the system to open, in order.
  static std::vector<std::wstring> opened() {
    std::vector<std::wstring> files;
    for (const auto& e : platform::driver::shell_executions()) files.push_back(e.file);
    return files;
  }
  // The loop's periodic steps (each takes one event), with what they post.
  void run_steps(int steps = 8) {
    for (int i = 0; i < steps; ++i) {
      pass(250);
      shell->event_handler();
      platform::driver::pump_messages();
    }
  }
};

}  // namespace qv_test

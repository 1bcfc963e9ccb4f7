// The Windows grabber behind a recorder: every question the scanner asks is
// logged by name, in order, then answered by the stand-in's desktop (or by an
// override the test sets, to make one question fail or answer oddly).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tracking/detail/scripted_grabbers.h"
#include "tracking/grabber.h"
#include "tracking/windows/windows_grabber.h"

namespace qv_test {

class counting_grabber final : public qv::grabber {
 public:
  // Address chains come from the test (scripted_factory): none by default.
  counting_grabber() : grabber(std::make_unique<scripted_factory>()) {}

  std::vector<std::string> calls;
  std::map<std::string, std::function<std::string()>> overrides;

  std::string get_process_id() override {
    return ask("pid", [&] { return inner_.get_process_id(); });
  }
  std::string get_process_name_wmi(const std::string& unused) override {
    return ask("name_wmi", [&] { return inner_.get_process_name_wmi(unused); });
  }
  std::string get_process_name() override {
    return ask("name", [&] { return inner_.get_process_name(); });
  }
  std::string get_process_path() override {
    return ask("path", [&] { return inner_.get_process_path(); });
  }
  std::string get_file_version(bool own) override {
    return ask("version", [&] { return inner_.get_file_version(own); });
  }
  std::string get_window_title() override {
    return ask("title", [&] { return inner_.get_window_title(); });
  }
  std::string get_user_name() override {
    return ask("user", [&] { return inner_.get_user_name(); });
  }
  std::string get_computer_name() override {
    return ask("computer", [&] { return inner_.get_computer_name(); });
  }
  std::string get_manufacturer() override {
    return ask("manufacturer", [&] { return inner_.get_manufacturer(); });
  }
  std::string get_system_type() override {
    return ask("system_type", [&] { return inner_.get_system_type(); });
  }
  std::string get_model() override {
    return ask("model", [&] { return inner_.get_model(); });
  }
  std::string get_os_version() override {
    return ask("os_version", [&] { return inner_.get_os_version(); });
  }

 private:
  template <typename F>
  std::string ask(const char* name, F&& real) {
    calls.emplace_back(name);
    if (auto it = overrides.find(name); it != overrides.end() && it->second) return it->second();
    return real();
  }

  qv::windows_grabber inner_;
};

}  // namespace qv_test

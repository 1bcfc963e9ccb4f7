// Grabbers whose answers a test scripts: a foreground grabber with a fixed
// process, and browser-address grabbers that answer a text or throw.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tracking/extended_info_grabber.h"
#include "tracking/extended_info_grabber_factory.h"
#include "tracking/grabber.h"

namespace qv_test {

// Makes no grabber from the table: chains are inserted by the test.
class scripted_factory final : public qv::extended_info_grabber_factory {
 public:
  std::unique_ptr<qv::extended_info_grabber> extended_info_grabber_for_path_dynstr(const std::string&,
                                                                                   const std::string&,
                                                                                   const std::string&,
                                                                                   const DynamicStructure&) override {
    return nullptr;
  }
};

// Answers `answer`, or throws `failure` when it is set (a text: a standard
// exception; "..." anything else).
class scripted_address final : public qv::extended_info_grabber {
 public:
  scripted_address(std::string path_id, std::string answer, std::optional<std::string> failure = std::nullopt)
      : extended_info_grabber("app", "app", std::move(path_id)),
        answer_(std::move(answer)),
        failure_(std::move(failure)) {}
  std::string grab() override {
    ++calls;
    if (failure_) {
      if (*failure_ == "...") throw 42;
      throw std::runtime_error(*failure_);
    }
    return answer_;
  }
  int calls = 0;

 private:
  std::string answer_;
  std::optional<std::string> failure_;
};

struct address_step {
  std::string path_id;
  std::string answer;
  std::optional<std::string> failure = std::nullopt;
};

// A chain in order, head first.
inline std::unique_ptr<qv::extended_info_grabber> chain_of(const std::vector<address_step>& steps) {
  std::unique_ptr<qv::extended_info_grabber> head;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    auto link = std::make_unique<scripted_address>(it->path_id, it->answer, it->failure);
    link->set_next(std::move(head));
    head = std::move(link);
  }
  return head;
}

// What each grabber of a chain answers, head first.
inline std::vector<std::string> answers_of(qv::extended_info_grabber& head) {
  std::vector<std::string> out;
  for (qv::extended_info_grabber* g = &head; g; g = g->next()) out.push_back(g->grab());
  return out;
}

// A foreground grabber with a fixed process id and no other answers.
class fixed_grabber final : public qv::grabber {
 public:
  explicit fixed_grabber(std::string pid = "42")
      : grabber(std::make_unique<scripted_factory>()), pid_(std::move(pid)) {}
  std::string get_process_id() override { return pid_; }
  std::string get_process_name_wmi(const std::string&) override { return ""; }
  std::string get_process_name() override { return ""; }
  std::string get_process_path() override { return ""; }
  std::string get_file_version(bool) override { return ""; }
  std::string get_window_title() override { return ""; }
  std::string get_user_name() override { return ""; }
  std::string get_computer_name() override { return ""; }
  std::string get_manufacturer() override { return ""; }
  std::string get_system_type() override { return ""; }
  std::string get_model() override { return ""; }
  std::string get_os_version() override { return ""; }

 private:
  std::string pid_;
};

}  // namespace qv_test

// A desktop that moves while the scanner reads it. Window n belongs to process
// 5000+n, "app<n>.exe" (version n.0.0.0), is titled "w<n>" and shows the page
// "https://w<n>.example/", which its address grabber reads from whatever
// window is in front at that moment, as the browsers' grabbers do. Through
// the driver's window-call hook a test switches the window in front between
// any two window calls of a pass; the desktop notes which windows the scanner
// read and which it took for the one in front, and `check_lines` holds the
// lines to them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "QVCore/qv_dynamic_structure.h"
#include "core/config.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/current_foreground.h"
#include "tracking/extended_info_grabber.h"
#include "tracking/extended_info_grabber_factory.h"
#include "tracking/grabber.h"
#include "tracking/windows/windows_grabber.h"

namespace qv_test {

// The number in `text` after `prefix` and before `suffix`; -1 for any other text.
inline int number_between(const std::string& text, std::string_view prefix, std::string_view suffix) {
  if (text.size() <= prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix)) return -1;
  const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

// The page of the window in front now.
class front_page_grabber final : public qv::extended_info_grabber {
 public:
  front_page_grabber() : extended_info_grabber("app", "any", "front") {}
  std::string grab() override {
    wchar_t text[64] = {};
    GetWindowTextW(GetForegroundWindow(), text, 64);
    std::string title;
    for (const wchar_t* c = text; *c; ++c) title += static_cast<char>(*c & 0x7F);
    return number_between(title, "w", "") < 0 ? "" : "https://" + title + ".example/";
  }
};

// One chain for every application, made on demand from a one-entry table.
class front_page_factory final : public qv::extended_info_grabber_factory {
 public:
  front_page_factory() {
    config::instance().browser_support.set(
        DynamicStructure::FromJson(nlohmann::json::parse(R"({"any": {"paths": [{"id": "front"}]}})")));
    config::instance().browser_support_changed.set(true);
  }
  std::string browser_key(const std::string&, const std::string&) override { return "any"; }
  std::unique_ptr<qv::extended_info_grabber> extended_info_grabber_for_path_dynstr(const std::string&,
                                                                                   const std::string&,
                                                                                   const std::string&,
                                                                                   const DynamicStructure&) override {
    return std::make_unique<front_page_grabber>();
  }
};

// The Windows grabber with the front-page chain.
class moving_desktop_grabber final : public qv::grabber {
 public:
  moving_desktop_grabber() : grabber(std::make_unique<front_page_factory>()) {}
  std::string get_process_id() override { return inner_.get_process_id(); }
  std::string get_process_name_wmi(const std::string& unused) override { return inner_.get_process_name_wmi(unused); }
  std::string get_process_name() override { return inner_.get_process_name(); }
  std::string get_process_path() override { return inner_.get_process_path(); }
  std::string get_file_version(bool own) override { return inner_.get_file_version(own); }
  std::string get_window_title() override { return inner_.get_window_title(); }
  std::string get_user_name() override { return inner_.get_user_name(); }
  std::string get_computer_name() override { return inner_.get_computer_name(); }
  std::string get_manufacturer() override { return inner_.get_manufacturer(); }
  std::string get_system_type() override { return inner_.get_system_type(); }
  std::string get_model() override { return inner_.get_model(); }
  std::string get_os_version() override { return inner_.get_os_version(); }

 private:
  qv::windows_grabber inner_;
};

class moving_desktop {
 public:
  // Called after each window call with the number of the window it was about
  // (-1: none of ours) and the calls made so far in this pass, this one
  // included. It may switch the window in front.
  using on_call = std::function<void(int window, int calls)>;

  moving_desktop() {
    qv::current_foreground::set("", "");  // nothing taken yet
    platform::driver::set_window_call_hook([this](std::string_view, HWND window) {
      const auto it = numbers_.find(window);
      const int n = it == numbers_.end() ? -1 : it->second;
      if (n >= 0) read_.insert(n);
      note_taken();
      ++calls_;
      if (on_call_) on_call_(n, calls_);
    });
  }
  ~moving_desktop() { platform::driver::set_window_call_hook(nullptr); }
  moving_desktop(const moving_desktop&) = delete;
  moving_desktop& operator=(const moving_desktop&) = delete;

  void front(int n) { platform::driver::set_foreground_window(window(n)); }
  void set_on_call(on_call f) { on_call_ = std::move(f); }

  // Runs one pass of the scanner.
  template <typename Pass>
  void pass(Pass&& run) {
    calls_ = 0;
    run();
    note_taken();
  }

  // Each window the scanner took for the one in front: a start that had read
  // its process, title and version stored its title as the current one (for
  // the address pipeline).
  const std::set<int>& taken() const { return taken_; }
  // Each window some call was about.
  const std::set<int>& read() const { return read_; }
  // What a window was shown for, in the messages of check_lines.
  void note(int n, std::string what) { notes_[n] = std::move(what); }

  // Every line is one window's alone (application, version, title, and its
  // page or none), starts no later than it ends and where the line before it
  // ended (no time is lost between passes); each window the scanner took has
  // a line, and no window the scanner never read has one. `first_start` is
  // the first line's start.
  void check_lines(const std::vector<std::string>& lines, const std::string& first_start) const {
    std::set<int> written;
    std::string previous_end = first_start;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      std::vector<std::string> f;
      for (std::size_t at = 0;;) {
        const std::size_t comma = line.find(',', at);
        f.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      ASSERT_EQ(f.size(), 12u);
      const int n = number_between(f[0], "app", "");
      SCOPED_TRACE(notes_.contains(n) ? notes_.at(n) : std::string());
      EXPECT_TRUE(read_.contains(n));
      EXPECT_EQ(number_between(f[1], "", ".0.0.0"), n);
      EXPECT_EQ(number_between(f[3], "w", ""), n);
      if (!f[4].empty()) {
        EXPECT_EQ(number_between(f[4], "https://w", ".example/"), n);
      }
      EXPECT_EQ(f[5], previous_end);
      EXPECT_LE(f[5], f[6]);
      previous_end = f[6];
      written.insert(n);
    }
    for (int n : taken_)
      if (!written.contains(n))
        ADD_FAILURE() << "no line for w" << n << " " << (notes_.contains(n) ? notes_.at(n) : "");
  }

 private:
  HWND window(int n) {
    auto it = windows_.find(n);
    if (it != windows_.end()) return it->second;
    const DWORD pid = 5000 + static_cast<DWORD>(n);
    const std::string image = "app" + std::to_string(n) + ".exe";
    platform::driver::add_process({pid, image, "\\Apps\\" + image});
    const WORD major = static_cast<WORD>(n);
    platform::driver::set_file_version("\\Apps\\" + image, {major, 0, 0, 0}, {major, 0, 0, 0});
    HWND w = platform::driver::add_window({.pid = pid, .title = "w" + std::to_string(n)});
    windows_[n] = w;
    numbers_[w] = n;
    return w;
  }
  void note_taken() {
    const int n = number_between(qv::current_foreground::title(), "w", "");
    if (n >= 0) taken_.insert(n);
  }

  std::map<int, HWND> windows_;
  std::map<HWND, int> numbers_;
  std::set<int> taken_;
  std::set<int> read_;
  std::map<int, std::string> notes_;
  on_call on_call_;
  int calls_ = 0;
};

}  // namespace qv_test

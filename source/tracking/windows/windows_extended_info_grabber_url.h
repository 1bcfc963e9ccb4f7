// Reads the page address from the browser window's accessibility tree, and
// replaces a blocked address in the address bar. Made and used on the
// scanning thread, which it puts into a single-threaded COM apartment.
#pragma once

#include <string>
#include <thread>

#include "platform/windows.h"
#include "tracking/extended_info_grabber.h"

namespace qv {

class windows_extended_info_grabber_url final : public extended_info_grabber {
 public:
  windows_extended_info_grabber_url(std::string application, std::string browser_key, std::string path_id,
                                    int tree_depth, bool use_system_collapsed, bool inject_input,
                                    bool allow_unfocused_url_text);
  ~windows_extended_info_grabber_url() override;

  std::string grab() override;

 private:
  void set_active_url();
  void walk_children(IAccessible* node);
  void end_walk();
  void examine_text_element(IAccessible* element);
  void replace_blocked_url(IAccessible* element, const std::string& redirect_url);

  struct role_answer {
    DWORD id = 0;
    std::string text;
  };
  struct state_answer {
    DWORD bits = 0;
    std::string text;
  };
  static role_answer get_acc_role(IAccessible* element);
  static state_answer get_acc_state(IAccessible* element);
  static std::string get_acc_value(IAccessible* element);
  static std::string get_acc_name(IAccessible* element);
  static bool set_acc_value(IAccessible* element, const std::string& text);

  std::string found_url;
  bool use_system_collapsed;
  bool inject_input;
  bool allow_unfocused_url_text;
  int max_depth;
  int depth = 0;

  // The tree comes from another application and may be of any size. Besides
  // the table's depth rule (which starts again from 0 after each subtree), a
  // grab reads nothing more than `max_levels` below the window, and fetches
  // at most `max_elements` elements in all: a fetch cut short by that is
  // still examined, then the walk ends.
  static constexpr int max_levels = 64;
  static constexpr LONG max_elements = 10'000;
  int level_ = 1;  // of the elements examined now: the window's children are 1
  LONG elements_left_ = 0;
  bool walk_ended_ = false;
  bool level_cap_logged_ = false;

  // COM is left only when this grabber's initialisation succeeded, and only
  // on the thread that made it.
  bool com_initialised_ = false;
  std::thread::id com_thread_;
};

}  // namespace qv

// The set-up panel's texts by state (1 to 6), for a user with or without
// stored keys. An empty text hides its control.
#pragma once

#include <string>

namespace qv {

struct setup_panel_texts {
  std::string title;
  std::string body;
  std::string detail;
  std::string download_link;  // 316
  std::string sign_in_link;   // 317
  std::string first_button;   // 318
  std::string second_button;  // 319
  bool error_icon = false;
  bool progress = false;
};

// `detail` is what states 4 and 6 show in the detail line.
setup_panel_texts setup_panel_texts_for(int state, bool signed_in, const std::string& detail);

}  // namespace qv

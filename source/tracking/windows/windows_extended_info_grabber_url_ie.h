// Reads the address from the browser's address edit control among the
// foreground window's child windows, and replaces a blocked address there.
#pragma once

#include <string>

#include "platform/windows.h"
#include "tracking/extended_info_grabber.h"

namespace qv {

class windows_extended_info_grabber_url_ie final : public extended_info_grabber {
 public:
  windows_extended_info_grabber_url_ie(std::string application, std::string browser_key, std::string path_id);
  ~windows_extended_info_grabber_url_ie() override;

  std::string grab() override;

 private:
  // Searches the window's children, each before its own children.
  void find_edit(HWND window);
  bool url_unset() const;

  std::string found_url;
};

}  // namespace qv

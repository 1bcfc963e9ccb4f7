// Small services over the Windows platform: the user's idle time, the
// temporary and executable folders, and typing into the browser's address
// bar.
#pragma once

#include <string>

class windows_system {
 public:
  // Seconds since the session's last input; 0 when the system cannot say.
  static double get_idle_seconds();
  // UTF-8, '/' separators, with the system's trailing '/'; "" on failure.
  static std::string get_temp_directory();
  // UTF-8, '/' separators, no trailing '/'; "" on failure.
  static std::string get_executable_directory();
  // Ctrl+L, the text, Enter, into the window in front. Stops when another
  // window comes to the front before the text or before Enter.
  static void inject_input(const std::string& text);
};

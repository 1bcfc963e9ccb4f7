// What the scanner asks about the foreground application and the machine.
// The Windows answers come from qv::windows_grabber.
#pragma once

#include <string>

class config;

namespace qv {

class grabber {
 public:
  grabber();
  virtual ~grabber();
  grabber(const grabber&) = delete;
  grabber& operator=(const grabber&) = delete;

  virtual std::string get_process_id() = 0;
  virtual std::string get_process_name_wmi(const std::string& unused) = 0;
  virtual std::string get_process_name() = 0;
  virtual std::string get_process_path() = 0;
  // false: the foreground executable; true: the client's own.
  virtual std::string get_file_version(bool own) = 0;
  virtual std::string get_window_title() = 0;
  virtual std::string get_user_name() = 0;
  virtual std::string get_computer_name() = 0;
  virtual std::string get_manufacturer() = 0;
  virtual std::string get_system_type() = 0;
  virtual std::string get_model() = 0;
  virtual std::string get_os_version() = 0;

 protected:
  config* config_;
};

}  // namespace qv

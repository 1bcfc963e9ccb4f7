// The Windows answers to the scanner's questions: the foreground process and
// window from the window manager and the process-status calls, versions from
// the version resources, user and machine from the session calls and WMI.
// No answer throws for a Windows failure: each has its empty text or default.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "tracking/grabber.h"

namespace qv {

class windows_grabber : public grabber {
 public:
  windows_grabber();
  ~windows_grabber() override;

  std::string get_process_id() override;
  std::string get_process_name_wmi(const std::string& unused) override;
  std::string get_process_name() override;
  std::string get_process_path() override;
  std::string get_file_version(bool own) override;
  std::string get_window_title() override;
  std::string get_user_name() override;
  std::string get_computer_name() override;
  std::string get_manufacturer() override;
  std::string get_system_type() override;
  std::string get_model() override;
  std::string get_os_version() override;

  // The process of the foreground window; for a host of other applications'
  // windows (Store applications, Android applications), the hosted one.
  static std::uint32_t get_active_process_id();
  static std::string get_process_name_by_id(std::uint32_t pid);
  static std::string get_process_name_or_filename(bool full_path);
  static std::string get_process_name_or_filename_wmi(bool full_path);
  // The property of the last object the query yields, "" on any failure.
  // Sets COM up on the calling thread for the query's length.
  static std::string query_wmi(const std::string& query, const std::string& property);

  // Live grabbers holding the COM set-up of a constructor.
  static int com_users();

 private:
  static BOOL find_hosted_process(HWND child, LPARAM search);
};

}  // namespace qv

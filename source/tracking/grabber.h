// What the scanner asks about the foreground application and the machine.
// The Windows answers come from qv::windows_grabber. The base also runs the
// address pipeline: the chain of browser-address grabbers for the foreground
// application, and the full-address and whitelist settings.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tracking/extended_info_grabber_factory.h"

class config;

namespace qv {

class grabber {
 public:
  // Owns the factory of browser-address grabber chains.
  explicit grabber(std::unique_ptr<extended_info_grabber_factory> factory);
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

  // The address (or its replacement text) to record for the application named
  // in qv::current_foreground. Always engaged; nothing escapes the chain.
  std::optional<std::string> get_extended_info();
  // The address the chain found at the last get_extended_info, before the
  // full-address and whitelist settings; "" when none.
  const std::string& last_page_address() const { return last_page_address_; }

  // Whether the whitelist lets the address be recorded.
  static bool is_data_whitelisted(const std::string& address);
  // The address cut after its host; the scheme and its marker are dropped
  // when `host_only` is true.
  static std::string get_domain(const std::string& address, bool host_only);

  extended_info_grabber_factory& factory() { return *factory_; }

 protected:
  config* config_;
  std::unique_ptr<extended_info_grabber_factory> factory_;

 private:
  std::string last_page_address_;
};

}  // namespace qv

// Carries websocketpp's access and error log into the debug log, one debug
// log line for each line of the library's.
#pragma once

#include <streambuf>
#include <string>

namespace impl {

// No buffer area of its own: every character reaches overflow.
class qvlog_stream : public std::streambuf {
 public:
  // A line is kept up to this many characters; the rest of a longer one is
  // dropped (the line says so), and the next line comes through again.
  static constexpr std::size_t max_line = 4096;

  qvlog_stream() = default;
  ~qvlog_stream() override;

 protected:
  int_type overflow(int_type character) override;

 private:
  std::string line_;
  bool cut_ = false;  // characters of this line were dropped
};

}  // namespace impl

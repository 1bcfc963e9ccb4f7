// A fresh sandbox root for one test: the platform stand-in's folders, a fixed
// time zone, the real clocks, no injected failures, and a closed debug log.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/log_level.h"

namespace qv_test {

class sandbox {
 public:
  sandbox();
  ~sandbox();
  sandbox(const sandbox&) = delete;
  sandbox& operator=(const sandbox&) = delete;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// A test fixture with a sandbox of its own.
class sandboxed_test : public ::testing::Test {
 protected:
  sandbox box;
};

// Reads a whole file; "" when it cannot be opened.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace qv_test

namespace qv_test {
// A credential the test uses (a token, a key the fake hands out): at the end
// of the test the sandbox fails it when the debug log holds the text. The
// configuration's own credentials are checked without being noted.
void note_secret(const std::string& text);

// The debug log's lines so far (the log's file read directly).
std::vector<std::string> log_lines();
// Whether some line of the debug log contains `text`.
bool log_contains(const std::string& text);
// Whether a line of the debug log (from line `since` on) was written at
// `level` and ends with `message`.
bool logged(log_level level, const std::string& message, std::size_t since = 0);
}  // namespace qv_test

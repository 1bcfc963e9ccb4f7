// The fake service as a program of its own (tools/fake_service), for the
// benchmarks that measure a whole process: started before the caller starts
// any thread, exec'd rather than forked, so that none of its libraries or
// pages are in the measured process. Its output goes to a file (one line a
// request), from which the first three lines say where it listens.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv_bench {

class fake_process {
 public:
  explicit fake_process(const std::string& folder);
  ~fake_process() { stop(); }
  fake_process(const fake_process&) = delete;
  fake_process& operator=(const fake_process&) = delete;

  const std::string& host() const { return host_; }
  const std::string& probe_url() const { return probe_url_; }
  const std::string& ca_file() const { return ca_file_; }

 private:
  void read_where(const std::string& output);
  void stop();

  pid_t pid_ = -1;
  std::string host_;
  std::string probe_url_;
  std::string ca_file_;
};

}  // namespace qv_bench

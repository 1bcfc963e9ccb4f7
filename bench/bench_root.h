// A private stand-in root for a benchmark, removed afterwards; the desktop
// and the previous root are put back.
#pragma once

#include <string>

#include "harness/temporary_folder.h"
#include "platform/driver.h"

class bench_root {
 public:
  bench_root() : previous_(platform::driver::root()) { platform::driver::set_root(folder_.path()); }
  ~bench_root() {
    platform::driver::reset_desktop();
    platform::driver::set_root(previous_);
  }
  bench_root(const bench_root&) = delete;
  bench_root& operator=(const bench_root&) = delete;

  const std::string& path() const { return folder_.path(); }

 private:
  std::string previous_;
  qv_test::temporary_folder folder_{"qv-bench-"};
};

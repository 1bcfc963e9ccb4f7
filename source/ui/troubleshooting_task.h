// The troubleshooting window's work that may wait on the network (the
// connection test, the debug-log upload): an interface task
// (ui/interface_task.h) whose failures name it.
#pragma once

#include <atomic>
#include <utility>

#include "ui/interface_task.h"

namespace qv {

template <class Result>
class troubleshooting_task : public interface_task<Result> {
 public:
  troubleshooting_task() : interface_task<Result>("[ui:troubleshooting_task]") {}

  // As the base's, but nothing starts once stop() was called.
  bool start(typename interface_task<Result>::job work) {
    return !stopped_ && interface_task<Result>::start(std::move(work));
  }

  // Tells the job to give up and waits for it; nothing starts afterwards.
  void stop() {
    stopped_ = true;
    this->end();
  }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace qv

// The troubleshooting window's work that may wait on the network (the
// connection test, the debug-log upload): an interface task
// (ui/interface_task.h) whose failures name it.
#pragma once

#include "ui/interface_task.h"

namespace qv {

template <class Result>
class troubleshooting_task : public interface_task<Result> {
 public:
  troubleshooting_task() : interface_task<Result>("[ui:troubleshooting_task]") {}
};

}  // namespace qv

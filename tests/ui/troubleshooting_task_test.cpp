// The owner of the troubleshooting window's off-thread work: one job at a
// time, its result taken once, a job's failure contained, and no job
// outliving its owner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/troubleshooting_task.h"

namespace {

class TroubleshootingTask : public qv_test::sandboxed_test {};

TEST_F(TroubleshootingTask, OneJobAtATimeAndItsResultOnce) {
  std::atomic<bool> go{false};
  qv::troubleshooting_task<std::string> task;
  EXPECT_FALSE(task.busy());
  EXPECT_EQ(task.take_result(), std::nullopt);

  ASSERT_TRUE(task.start([&](const std::atomic<bool>&) {
    while (!go) std::this_thread::yield();
    return std::string("first");
  }));
  EXPECT_TRUE(task.busy());
  EXPECT_FALSE(task.start([](const std::atomic<bool>&) { return std::string("second"); }));
  EXPECT_EQ(task.take_result(), std::nullopt);

  go = true;
  std::optional<std::string> result;
  ASSERT_TRUE(qv_test::eventually([&] { return (result = task.take_result()).has_value(); }));
  EXPECT_EQ(*result, "first");
  EXPECT_EQ(task.take_result(), std::nullopt);
  EXPECT_FALSE(task.busy());

  // Free again once the result was taken.
  ASSERT_TRUE(task.start([](const std::atomic<bool>&) { return std::string("third"); }));
  ASSERT_TRUE(qv_test::eventually([&] { return (result = task.take_result()).has_value(); }));
  EXPECT_EQ(*result, "third");
}

TEST_F(TroubleshootingTask, AFailingJobGivesTheEmptyResultAndALogLine) {
  config::instance().debug_log_level.set(LOG_ERRORS);
  debug_log::init();
  qv::troubleshooting_task<bool> task;
  ASSERT_TRUE(task.start([](const std::atomic<bool>&) -> bool { throw std::runtime_error("disk gone"); }));
  std::optional<bool> result;
  ASSERT_TRUE(qv_test::eventually([&] { return (result = task.take_result()).has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[ui:troubleshooting_task] Caught std::exception: disk gone"));
}

TEST_F(TroubleshootingTask, TheOwnerGoingCancelsTheJobAndWaitsForIt) {
  std::atomic<bool> started{false};
  std::atomic<bool> saw_cancel{false};
  {
    qv::troubleshooting_task<int> task;
    ASSERT_TRUE(task.start([&](const std::atomic<bool>& cancelled) {
      started = true;
      while (!cancelled) std::this_thread::yield();
      saw_cancel = true;
      return 1;
    }));
    ASSERT_TRUE(qv_test::eventually([&] { return started.load(); }));
  }
  // The destructor returned only after the job had ended.
  EXPECT_TRUE(saw_cancel);
}

}  // namespace

#include "ui/page_task_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_log.h"
#include "support/eventually.h"
#include "support/sandbox.h"

namespace {

using testing::ElementsAre;

class PageTaskQueue : public qv_test::sandboxed_test {
 protected:
  PageTaskQueue() { debug_log::init(); }
};

TEST_F(PageTaskQueue, JobsRunInOrderOffTheCallingThreadAndAFailingOneIsLogged) {
  std::mutex mutex;
  std::vector<int> done;
  std::atomic<bool> elsewhere{true};
  const std::thread::id caller = std::this_thread::get_id();
  qv::page_task_queue tasks;
  EXPECT_TRUE(tasks.idle());
  for (int n = 0; n < 3; ++n) {
    EXPECT_TRUE(tasks.post("job", [&, n](const std::atomic<bool>&) {
      if (std::this_thread::get_id() == caller) elsewhere = false;
      if (n == 1) throw std::runtime_error("no service");
      std::lock_guard lock(mutex);
      done.push_back(n);
    }));
  }
  ASSERT_TRUE(qv_test::eventually([&] { return tasks.idle(); }));
  EXPECT_THAT(done, ElementsAre(0, 2));
  EXPECT_TRUE(elsewhere);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[Quorvel::UI::Assistant] page task job failed: no service"));
}

TEST_F(PageTaskQueue, PastTheBoundAJobIsRefusedAndGoingDropsTheWaitingOnesAndWaitsForTheRunningOne) {
  std::atomic<bool> started{false};
  std::atomic<bool> saw_stopping{false};
  std::atomic<int> ran{0};
  auto tasks = std::make_unique<qv::page_task_queue>();
  tasks->post("running", [&](const std::atomic<bool>& stopping) {
    started = true;
    while (!stopping) std::this_thread::yield();
    saw_stopping = true;
  });
  ASSERT_TRUE(qv_test::eventually([&] { return started.load(); }));
  for (std::size_t n = 0; n < qv::page_task_queue::max_waiting; ++n)
    EXPECT_TRUE(tasks->post("waiting", [&](const std::atomic<bool>&) { ++ran; }));
  EXPECT_FALSE(tasks->post("one too many", [&](const std::atomic<bool>&) { ++ran; }));
  EXPECT_TRUE(
      qv_test::logged(LOG_ERRORS, "[Quorvel::UI::Assistant] 8 page tasks are waiting already; dropped: one too many"));
  EXPECT_FALSE(tasks->idle());
  tasks.reset();
  EXPECT_TRUE(saw_stopping);
  EXPECT_EQ(ran, 0);
}

}  // namespace

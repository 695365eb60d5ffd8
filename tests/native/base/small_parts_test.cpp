// The worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <vector>

#include "native/base/worker_pool.h"

namespace orv::base {
namespace {

// The pool's destructor must finish queued work: 1 held task, 100 posted behind it and 10 posted
// after the release make 111, so a task dropped at shutdown would lower the count.
TEST(WorkerPool, RunsEveryTaskOnceEvenWhenShuttingDown) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3);
    std::latch hold(1);
    pool.post([&](std::stop_token) {
      hold.wait();
      ++ran;
    });
    for (int i = 0; i < 100; ++i) pool.post([&](std::stop_token) { ++ran; });
    hold.count_down();
    for (int i = 0; i < 10; ++i) pool.post([&](std::stop_token) { ++ran; });
  }
  EXPECT_EQ(ran, 111);
}

TEST(WorkerPool, OneThreadKeepsOrder) {
  std::vector<int> order;
  {
    WorkerPool pool(1);
    // The vector needs no lock, since one worker does every push and the test reads it after the
    // pool is gone.
    for (int i = 0; i < 50; ++i) pool.post([&, i](std::stop_token) { order.push_back(i); });
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace orv::base

/*
 * Checks that a lock whose holder leaves by an exception refuses later callers with an error, that
 * a guard taken and released during an unrelated unwinding leaves the lock usable, and that
 * concurrent holders exclude each other.
 */
#include "native/terminal/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace orv::terminal {
namespace {

TEST(PoisonableMutex, AFailedHolderLeavesTheLockUnusable) {
  PoisonableMutex<int> m(1);
  {
    auto g = m.lock();
    ASSERT_TRUE(g);
    **g = 2;
  }
  EXPECT_FALSE(m.is_poisoned());
  try {
    auto g = m.lock();
    **g = 3;
    throw std::runtime_error("failed while holding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.is_poisoned());
  auto again = m.lock();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
}

TEST(PoisonableMutex, AGuardTakenWhileUnwindingDoesNotPoison) {
  PoisonableMutex<int> m;
  struct LocksInDestructor {
    PoisonableMutex<int>& m;
    ~LocksInDestructor() {
      auto g = m.lock();  // runs during unwinding, but fails nothing itself
      if (g) **g = 5;
    }
  };
  try {
    // The throw below destroys l while its exception is in flight, so the guard is both taken and
    // released with that exception already active. Its mere presence must not count as a failure
    // of the holder.
    LocksInDestructor l{m};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());
}

TEST(PoisonableMutex, OneHolderAtATime) {
  PoisonableMutex<long> m(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        auto g = m.lock();
        ++**g;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads times 10000 increments; a lost update would give less.
  EXPECT_EQ(**m.lock(), 40000);
}

}  // namespace
}  // namespace orv::terminal

#include "native/platform/linux/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

#include "native/platform/linux/child_start.h"
#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

pid_t start_sleeper() {
  ChildPlan plan({"/bin/sleep"}, "sleep", {"60"}, current_environment());
  const ChildStart started = start_child(plan);
  EXPECT_TRUE(started.ok()) << errno_text(started.error);
  return started.pid;
}

bool holds(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// The thread's own list names its children, not those of another thread (while that thread lives: the
// children of a thread that ends pass to another one); the walk over every process finds both.
TEST(ProcessTree, OwnChildrenAreTheCallingThreadsChildren) {
  const pid_t mine = start_sleeper();
  std::promise<pid_t> started;
  std::promise<void> checked;
  std::thread other_thread([&] {
    started.set_value(start_sleeper());
    checked.get_future().wait();
  });
  const pid_t other = started.get_future().get();
  ASSERT_GT(mine, 0);
  ASSERT_GT(other, 0);

  const std::vector<pid_t> own = own_children();
  EXPECT_TRUE(holds(own, mine));
  EXPECT_FALSE(holds(own, other));
  const std::vector<pid_t> all = children_of(::getpid());
  EXPECT_TRUE(holds(all, mine));
  EXPECT_TRUE(holds(all, other));
  checked.set_value();
  other_thread.join();

  for (pid_t pid : {mine, other}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_FALSE(holds(own_children(), mine));
}

}  // namespace
}  // namespace orv::platform::linux_os

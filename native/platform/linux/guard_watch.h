// The program's side of a process tree guard's channel. While the guard lives, the watch keeps a process
// descriptor of every process below it; once the channel closes (the guard has ended, also when it was killed
// from outside), whatever of that tree is still alive is killed. The guard ends its tree itself when it ends
// normally; the watch is for a guard that could not.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <thread>

#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {

// How often the watch looks for new processes below the guard.
inline constexpr std::chrono::milliseconds kGuardWatchInterval{250};

class GuardWatch {
 public:
  // `channel`: the program's end of the guard's channel (a copy is watched). Without a thread to spare, or
  // a copy of the channel, nothing is watched.
  GuardWatch(pid_t guard, int channel);
  // Stops watching; the tree is left to the guard.
  ~GuardWatch();

  GuardWatch(const GuardWatch&) = delete;
  GuardWatch& operator=(const GuardWatch&) = delete;

 private:
  void run();

  const pid_t guard_;
  UniqueFd channel_;
  UniqueFd stop_;
  std::thread thread_;
};

}  // namespace orv::platform::linux_os

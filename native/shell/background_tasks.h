// The runner for commands that answer later: each task gets its own thread, so a slow one never delays
// another; destruction waits for the tasks still running.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "native/base/commands.h"

namespace orv::shell {

class BackgroundTasks final : public base::TaskRunner {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks() override;

  void spawn(std::function<void()> task) override;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_finished();  // caller holds mutex_

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace orv::shell

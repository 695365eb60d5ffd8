/*
 * Each task's thread sets a shared flag as its last step, and the next spawn joins and drops the
 * threads whose flag is set.
 */
#include "native/shell/background_tasks.h"

#include <algorithm>

namespace orv::shell {

BackgroundTasks::~BackgroundTasks() {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) w.thread.join();
}

void BackgroundTasks::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  reap_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([task = std::move(task), done] {
    try {
      task();
    } catch (...) {  // a task answers its own errors; nothing may end the process from here
    }
    done->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

void BackgroundTasks::reap_finished() {
  // Running workers move to the front in their old order; joining the others hardly waits, since
  // their task is over.
  auto finished =
      std::stable_partition(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); });
  for (auto it = finished; it != workers_.end(); ++it) it->thread.join();
  workers_.erase(finished, workers_.end());
}

}  // namespace orv::shell

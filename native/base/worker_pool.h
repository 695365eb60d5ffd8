// The asynchronous runtime: a fixed set of worker threads for blocking work (HTTP diagnosis, file access),
// so that the main thread never waits for it. Tasks receive a stop token that is raised when the pool shuts
// down; tasks still queued then run with the token raised, so every task runs exactly once and can answer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace orv::base {

class WorkerPool {
 public:
  using Task = std::function<void(std::stop_token)>;

  // With threads == 1 the tasks run one after the other in the order they were posted.
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // raises the stop token, runs what is queued, joins

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(Task task);

 private:
  void work();

  std::stop_source stop_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orv::base

/*
 * Worker threads take tasks from one queue guarded by mutex_ and leave only when closing_ is set
 * and the queue is empty, so destruction drains it before the joins finish.
 */
#include "native/base/worker_pool.h"

namespace orv::base {

WorkerPool::WorkerPool(std::size_t threads) {
  // With no worker, queued tasks would never run.
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  // Raised before closing_ is set, so a post that finds the pool closing passes on a raised token.
  stop_.request_stop();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      queue_.push_back(std::move(task));
      wake_.notify_one();
      return;
    }
  }
  task(stop_.get_token());  // posted while shutting down: run at once with the stop raised
}

void WorkerPool::work() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task(stop_.get_token());
  }
}

}  // namespace orv::base

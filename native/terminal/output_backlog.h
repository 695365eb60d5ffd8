// Output of one terminal session on its way to the pages. The output thread waits while more than a limit of
// it has not been taken, so that a command faster than the page is held back, as by a slow terminal, instead
// of piling up its output in memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orv::terminal {

class OutputBacklog {
 public:
  explicit OutputBacklog(std::size_t limit) : limit_(limit) {}

  OutputBacklog(const OutputBacklog&) = delete;
  OutputBacklog& operator=(const OutputBacklog&) = delete;

  void sent(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    untaken_ += bytes;
  }

  void taken(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      untaken_ -= bytes < untaken_ ? bytes : untaken_;
    }
    room_.notify_all();
  }

  // Returns once no more than the limit is untaken, or at once after release().
  void wait_for_room() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return released_ || untaken_ <= limit_; });
  }

  // The session has ended: nobody waits for the pages any more.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    room_.notify_all();
  }

 private:
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::size_t untaken_ = 0;
  bool released_ = false;
};

}  // namespace orv::terminal

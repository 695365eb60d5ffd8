// A mutex that becomes unusable when a holder fails while holding it. std::mutex unlocks quietly while an
// exception unwinds; this wrapper remembers that it happened, so later users learn the guarded state may be
// half-changed instead of carrying on with it. Nothing repairs or retries an unusable lock.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "native/base/result.h"

namespace orv::terminal {

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : lock_(std::move(other.lock_)), owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    ~Guard() {
      // Runs before lock_ is released, so no other holder sees the state in between.
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableMutex;
    Guard(std::unique_lock<std::mutex> lock, PoisonableMutex* owner)
        : lock_(std::move(lock)), owner_(owner), exceptions_(std::uncaught_exceptions()) {}

    std::unique_lock<std::mutex> lock_;
    PoisonableMutex* owner_;
    int exceptions_;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  // Waits for the lock. An unusable lock is released again at once and reported with its cause text.
  Result<Guard> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_.load()) return Err{std::string(kPoisonedLockText)};
    return Guard(std::move(lock), this);
  }

  bool is_poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace orv::terminal

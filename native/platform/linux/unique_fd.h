// The one owned file descriptor of the Linux code, the text of an errno value, and whole writes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "native/base/result.h"

namespace orv::platform::linux_os {

// Owns one descriptor and closes it when it goes; moves, never copies.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it (to close it and see the result, or to hand it on).
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, then holds `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The system's text for an errno value ("No such file or directory"), the cause alone. Thread-safe.
inline std::string errno_text(int error) { return std::generic_category().message(error); }

// A close-on-exec copy at 3 or above, so that setting up 0, 1 and 2 in a child never overwrites it.
inline Result<UniqueFd> copy_above_stdio(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return Err{errno_text(errno)};
  return UniqueFd(copy);
}

// "<step> <what>: <cause>", the form every Linux file and socket error takes.
inline Err os_error(std::string_view step, std::string_view what, int error = errno) {
  return Err{std::string(step) + " " + std::string(what) + ": " + errno_text(error)};
}

// Writes all of `bytes`, again after interruptions; false with errno set when a write fails.
// Async-signal-safe.
inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace orv::platform::linux_os

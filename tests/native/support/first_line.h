// Reads what a child process writes on a pipe up to its first line end (or the end, or the time limit), then
// closes the pipe.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace orv::testing {

inline std::string read_first_line(int fd, int timeout_ms) {
  std::string text;
  pollfd p{fd, POLLIN, 0};
  while (text.find('\n') == std::string::npos && poll(&p, 1, timeout_ms) > 0) {
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return text.substr(0, text.find('\n'));
}

}  // namespace orv::testing

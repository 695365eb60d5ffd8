// An X server of its own for a test that needs a display (Xvfb on a free display number).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/first_line.h"

// POSIX has the program declare this itself; it passes the test's environment on to the server.
extern char** environ;

namespace orv::testing {

// Runs the server as a child process for as long as the object lives. The constructor reports
// failure through ok(), so a test checks that before it opens a window.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made as descriptor 3 loses
    // that flag, so the server inherits just that one.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                    const_cast<char*>("-screen"),   const_cast<char*>("0"),          const_cast<char*>("1280x800x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),        nullptr};
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this end left open, the read would not see the end of the pipe if the server died
    // early.
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number it chose once it accepts connections. Without one, pid_ stays
    // set so that the destructor still ends the child.
    const std::string number = read_first_line(fds[0], 10000);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
  }

  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return !display_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace orv::testing

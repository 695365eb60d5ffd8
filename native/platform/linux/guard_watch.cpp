#include "native/platform/linux/guard_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <map>
#include <system_error>

#include "native/platform/linux/process_tree.h"

namespace orv::platform::linux_os {
namespace {

// A descriptor per process, so that a kill never reaches a process that took a dead one's id.
using Tree = std::map<pid_t, UniqueFd>;

void add_new_members(pid_t guard, Tree& tree) {
  for (pid_t pid : descendants_of(guard)) {
    if (tree.contains(pid)) continue;
    UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (fd) tree.emplace(pid, std::move(fd));
  }
  // Ended ones go: their descriptors turn readable.
  for (auto it = tree.begin(); it != tree.end();) {
    pollfd ended{it->second.get(), POLLIN, 0};
    it = ::poll(&ended, 1, 0) > 0 ? tree.erase(it) : std::next(it);
  }
}

void kill_all(const Tree& tree) {
  for (const auto& [pid, fd] : tree) (void)::syscall(SYS_pidfd_send_signal, fd.get(), SIGKILL, nullptr, 0);
}

}  // namespace

GuardWatch::GuardWatch(pid_t guard, int channel) : guard_(guard) {
  channel_.reset(::fcntl(channel, F_DUPFD_CLOEXEC, 3));
  stop_.reset(::eventfd(0, EFD_CLOEXEC));
  if (!channel_ || !stop_) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Nothing watched: the guard alone ends the tree.
  }
}

GuardWatch::~GuardWatch() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  thread_.join();
}

void GuardWatch::run() {
  Tree tree;
  for (;;) {
    add_new_members(guard_, tree);
    std::array<pollfd, 2> fds{{{channel_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(kGuardWatchInterval.count()));
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    // The guard writes nothing after its start report: anything readable is the channel's end.
    if (fds[0].revents != 0) {
      kill_all(tree);
      return;
    }
  }
}

}  // namespace orv::platform::linux_os

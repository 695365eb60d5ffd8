#include "native/platform/linux/tree_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "native/platform/linux/child_start.h"
#include "native/platform/linux/process_tree.h"
#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

constexpr int kChannel = 3;
constexpr int kBadArguments = kTreeGuardBadArguments;
constexpr int kChildLookInterval = 500;  // ms

// Kills every process the guard holds, again and again as orphans of the killed ones are handed to it, and
// reaps them all; remembers the child's status when it is among them.
void end_tree(pid_t child, std::optional<int>& child_status) {
  if (!child_status) ::killpg(child, SIGKILL);
  for (;;) {
    for (pid_t p : own_children()) ::kill(p, SIGKILL);
    int raw = 0;
    const pid_t r = ::waitpid(-1, &raw, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: nothing is left
    }
    if (r == child && !child_status) child_status = raw;
  }
}

// Ends the guard as the child ended, so the program sees the child's own status.
[[noreturn]] void exit_like(const std::optional<int>& status) {
  if (!status) ::_exit(0);
  if (WIFEXITED(*status)) ::_exit(WEXITSTATUS(*status));
  const int sig = WTERMSIG(*status);
  const rlimit no_core{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

std::vector<std::string> tree_guard_args(TreeGuardMode mode, const std::vector<std::string>& candidates,
                                         const std::string& arg0, const std::vector<std::string>& args) {
  std::vector<std::string> out{std::string(kTreeGuardMode), std::to_string(mode.parent),
                               mode.own_session ? "session" : "group", std::to_string(candidates.size())};
  out.insert(out.end(), candidates.begin(), candidates.end());
  out.push_back(arg0);
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

std::vector<int> tree_guard_signals() { return {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGCHLD}; }

bool is_tree_guard_run(int argc, char** argv) { return argc > 1 && std::string_view(argv[1]) == kTreeGuardMode; }

std::optional<TreeGuardReport> read_tree_guard_report(int channel, std::chrono::milliseconds limit) {
  TreeGuardReport report;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&report);
  while (got < sizeof report) {
    pollfd fd{channel, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::read(channel, bytes + got, sizeof report - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return report;
}

int run_tree_guard(int argc, char** argv) {
  if (!is_tree_guard_run(argc, argv)) return kBadArguments;
  --argc;
  ++argv;
  if (argc < 5) return kBadArguments;
  const pid_t parent = static_cast<pid_t>(std::atol(argv[1]));
  const bool own_session = std::string_view(argv[2]) == "session";
  const long count = std::atol(argv[3]);
  if (parent < 0 || count < 1 || argc < 4 + count + 1) return kBadArguments;
  std::vector<std::string> candidates(argv + 4, argv + 4 + count);
  const std::string arg0 = argv[4 + count];
  std::vector<std::string> args(argv + 5 + count, argv + argc);

  UniqueFd channel(kChannel);
  (void)::fcntl(kChannel, F_SETFD, FD_CLOEXEC);
  // A channel whose program is gone fails the write instead of ending the guard.
  (void)::signal(SIGPIPE, SIG_IGN);

  // Signals arrive as readable events; the child gets them back unblocked from start_child.
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : tree_guard_signals()) sigaddset(&watched, sig);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  // Never blocking: a read finds what is there, or nothing, however the poll before it answered.
  UniqueFd signals(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals) return kBadArguments;

  (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (parent > 0) {
    // A termination signal, not a kill, so the guard outlives the program long enough to end the tree.
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return kBadArguments;  // the program is already gone
  }

  ChildPlan plan(std::move(candidates), arg0, args, current_environment());
  plan.die_with_parent = true;
  UniqueFd terminal;
  if (own_session) {
    terminal.reset(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 4));
    if (!terminal) return kBadArguments;
    plan.own_session = true;
    plan.stdio = {terminal.get(), terminal.get(), terminal.get()};
  } else {
    plan.own_group = true;
  }
  const ChildStart started = start_child(plan);
  if (own_session) {
    // The terminal belongs to the child: held here it would never hang up.
    terminal.reset();
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    for (int slot = 0; slot <= 2 && null; ++slot) (void)::dup2(null.get(), slot);
  }
  const TreeGuardReport report{static_cast<int>(started.stage), started.error, started.pid};
  const bool told = write_all(kChannel, {reinterpret_cast<const char*>(&report), sizeof report});
  if (!started.ok()) return 127;

  std::optional<int> child_status;
  bool end = !told;
  while (!end) {
    pollfd fds[2] = {{signals.get(), POLLIN, 0}, {kChannel, POLLIN, 0}};
    // The children are looked at now and then also without a signal: a child's end is never missed for long,
    // whatever became of its SIGCHLD.
    if (::poll(fds, 2, kChildLookInterval) < 0) {
      if (errno == EINTR) continue;
      end = true;
    }
    for (signalfd_siginfo info{}; ::read(signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info);) {
      if (info.ssi_signo != SIGCHLD) end = true;
    }
    // Hang-up, end of file or any byte: the program is gone or asks for the end.
    if (fds[1].revents != 0) end = true;
    int raw = 0;
    for (pid_t r; (r = ::waitpid(-1, &raw, WNOHANG)) > 0;)
      if (r == started.pid) {
        child_status = raw;
        end = true;
      }
  }
  end_tree(started.pid, child_status);
  exit_like(child_status);
}

}  // namespace orv::platform::linux_os

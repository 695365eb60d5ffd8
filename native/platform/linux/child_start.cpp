#include "native/platform/linux/child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "native/platform/linux/unique_fd.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace orv::platform::linux_os {
namespace {

// glibc refuses sigaction() for the real-time signals it keeps for itself (32 and 33 on Linux), so an ignored
// disposition inherited for them would pass on to the new program; the kernel is asked directly. Safe between
// fork and exec: no handler is installed, and the layout is the kernel's x86-64 `struct sigaction`.
void reset_reserved_signals() {
  struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
  };
  for (int sig = 32; sig < SIGRTMIN; ++sig) {
    const KernelSigaction default_action{SIG_DFL, 0, nullptr, 0};
    (void)::syscall(SYS_rt_sigaction, sig, &default_action, nullptr, sizeof(default_action.mask));
  }
}

// What the child writes into the report pipe when it cannot run the program.
struct Report {
  ChildStage stage;
  int error;
};

[[noreturn]] void child_fail(int report_fd, ChildStage stage, int error) {
  const Report report{stage, error};
  (void)!::write(report_fd, &report, sizeof report);
  ::_exit(127);
}

// Makes `from` the descriptor `to`, without close-on-exec.
int child_dup(int from, int to) { return from == to ? ::fcntl(to, F_SETFD, 0) : ::dup2(from, to); }

bool moves_on(int error) {
  return error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT ||
         error == EACCES;
}

}  // namespace

ChildPlan::ChildPlan(std::vector<std::string> candidates, std::string arg0, const std::vector<std::string>& args,
                     std::vector<std::string> environment)
    : candidates_(std::move(candidates)), envp_text_(std::move(environment)) {
  argv_text_.push_back(std::move(arg0));
  argv_text_.insert(argv_text_.end(), args.begin(), args.end());
  for (std::string& s : argv_text_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  for (std::string& s : envp_text_) envp_.push_back(s.data());
  envp_.push_back(nullptr);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    max_fd_ = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, rlim_t{1} << 16));
}

ChildStart start_child(const ChildPlan& plan) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {-1, ChildStage::Fork, errno};
  UniqueFd report_read(ends[0]);
  UniqueFd report_write(ends[1]);
  // The child sets up 0, 1, 2 and maybe 3 before it may report; the pipe must not sit there.
  if (report_write.get() <= 3) {
    UniqueFd high(::fcntl(report_write.get(), F_DUPFD_CLOEXEC, 4));
    if (!high) return {-1, ChildStage::Fork, errno};
    report_write = std::move(high);
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return {-1, ChildStage::Fork, errno};
  if (pid == 0) {
    const int report = report_write.get();
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) (void)::sigaction(sig, &default_action, nullptr);
    reset_reserved_signals();

    if (plan.own_session) {
      if (::setsid() < 0) child_fail(report, ChildStage::Setup, errno);
      if (::ioctl(plan.stdio[0], TIOCSCTTY, 0) < 0) child_fail(report, ChildStage::Setup, errno);
    } else if (plan.own_group) {
      (void)::setpgid(0, 0);
    }
    if (plan.die_with_parent) {
      (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    }
    for (int slot = 0; slot <= 2; ++slot)
      if (plan.stdio[slot] >= 0 && child_dup(plan.stdio[slot], slot) < 0) child_fail(report, ChildStage::Setup, errno);
    // Nothing of ours leaks into the child: every descriptor above 2 closes at exec, the report pipe too.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = 3; fd < plan.max_fd_; ++fd) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (plan.pass_fd >= 0 && child_dup(plan.pass_fd, 3) < 0) child_fail(report, ChildStage::Setup, errno);
    if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) child_fail(report, ChildStage::WorkingFolder, errno);

    bool denied = false;
    for (const std::string& candidate : plan.candidates_) {
      ::execve(candidate.c_str(), plan.argv_.data(), plan.envp_.data());
      const int error = errno;
      if (!moves_on(error)) child_fail(report, ChildStage::Exec, error);
      denied |= error == EACCES;
    }
    child_fail(report, ChildStage::Exec, denied ? EACCES : ENOENT);
  }

  report_write.reset();
  Report report{};
  ssize_t got = 0;
  do {
    got = ::read(report_read.get(), &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return {pid, ChildStage::Started, 0};  // closed by the exec
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof report)) return {-1, ChildStage::Exec, got < 0 ? errno : EIO};
  return {-1, report.stage, report.error};
}

std::vector<std::string> exec_candidates(const std::string& program, std::string_view search_path) {
  if (program.empty() || program.find('/') != std::string::npos) return {program};
  std::vector<std::string> out;
  for (;;) {
    const std::size_t colon = search_path.find(':');
    const std::string_view dir = search_path.substr(0, colon);
    out.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program);
    if (colon == std::string_view::npos) break;
    search_path.remove_prefix(colon + 1);
  }
  return out;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
  return env;
}

}  // namespace orv::platform::linux_os

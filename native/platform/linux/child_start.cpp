#include "native/platform/linux/child_start.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "native/platform/linux/unique_fd.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace orv::platform::linux_os {
namespace {

// The signals the kernel knows (glibc's sigset_t is wider than the kernel's) and the size of its set.
constexpr int kLastSignal = _NSIG - 1;
constexpr std::size_t kKernelSigsetBytes = kLastSignal / CHAR_BIT;
// The child's stack: it runs a few system calls, and the dynamic linker may resolve them on first use.
constexpr std::size_t kChildStackBytes = std::size_t{64} << 10;

bool moves_on(int error) {
  return error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT ||
         error == EACCES;
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& s : texts) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Everything the child reads, made ready before the clone, and where it reports a failure: the child runs in
// this process's memory until its exec, while the thread that started it waits.
struct ChildSetup {
  char* const* candidates = nullptr;  // null-terminated, as argv and envp
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int folder = -1;
  std::array<int, 3> stdio{-1, -1, -1};
  int pass_fd = -1;
  int program_fd = -1;
  bool own_group = false;
  bool own_session = false;
  bool die_with_parent = false;
  std::array<std::uint64_t, 2> blocked{};  // the kernel's signal set
  pid_t parent = 0;
  int open_files_limit = 0;  // for closing descriptors where close_range is missing
  // Written by the child when it fails; read once the clone has returned.
  ChildStage stage = ChildStage::Started;
  int error = 0;
};

// ---- the child: raw system calls only, nothing that takes a lock or touches the heap ----------------------
// Kept free of sanitizer code too, which would run in this process's memory on a stack it does not know.

[[noreturn, gnu::no_sanitize("address", "undefined", "thread")]] void child_fails(ChildSetup& setup, ChildStage stage,
                                                                                  int error) {
  setup.stage = stage;
  setup.error = error;
  ::syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// Puts `from` at `to` without close-on-exec.
[[gnu::no_sanitize("address", "undefined", "thread")]] bool move_descriptor(int from, int to) {
  if (from == to) return ::syscall(SYS_fcntl, to, F_SETFD, 0) == 0;
  return ::syscall(SYS_dup3, from, to, 0) == to;
}

[[gnu::no_sanitize("address", "undefined", "thread")]] void close_from(int first, int limit) {
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
  for (int fd = first; fd < limit; ++fd) ::syscall(SYS_close, fd);
}

[[gnu::no_sanitize("address", "undefined", "thread")]] int run_child(void* argument) {
  ChildSetup& setup = *static_cast<ChildSetup*>(argument);
  // Every signal back to its default, the real-time ones glibc keeps for itself (and refuses in sigaction)
  // too: an inherited "ignored" would pass on to the program (make leaves them so for its children). An
  // all-zero kernel sigaction is SIG_DFL with no flags and an empty mask, whatever the architecture's layout.
  const std::array<std::uint64_t, 4> default_action{};
  for (int sig = 1; sig <= kLastSignal; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP)
      ::syscall(SYS_rt_sigaction, sig, default_action.data(), nullptr, kKernelSigsetBytes);

  if (setup.own_session) {
    // The terminal becomes the new session's controlling terminal.
    if (::syscall(SYS_setsid) < 0 || ::syscall(SYS_ioctl, setup.stdio[0], TIOCSCTTY, 0) != 0)
      child_fails(setup, ChildStage::Setup, errno);
  } else if (setup.own_group && ::syscall(SYS_setpgid, 0, 0) != 0) {
    child_fails(setup, ChildStage::Setup, errno);
  }
  if (setup.die_with_parent) {
    // Kept through the exec. The spawning thread waits for this child, so only the end of the whole process
    // can come before the signal is set: then the child ends at once.
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) child_fails(setup, ChildStage::Setup, errno);
    if (::syscall(SYS_getppid) != setup.parent) child_fails(setup, ChildStage::Setup, ESRCH);
  }
  if (setup.folder >= 0 && ::syscall(SYS_fchdir, setup.folder) != 0)
    child_fails(setup, ChildStage::WorkingFolder, errno);
  // The program's file out of the way of the slots filled below (0 to 4 at most).
  int program = -1;
  if (setup.program_fd >= 0 &&
      (program = static_cast<int>(::syscall(SYS_fcntl, setup.program_fd, F_DUPFD_CLOEXEC, 5))) < 0)
    child_fails(setup, ChildStage::Setup, errno);

  for (int slot = 0; slot <= 2; ++slot)
    if (setup.stdio[slot] >= 0 && !move_descriptor(setup.stdio[slot], slot))
      child_fails(setup, ChildStage::Setup, errno);
  int next = 3;
  if (setup.pass_fd >= 0 && !move_descriptor(setup.pass_fd, next++)) child_fails(setup, ChildStage::Setup, errno);
  // The program's file is kept open (close-on-exec) only until the exec has read it.
  if (program >= 0) {
    if (::syscall(SYS_dup3, program, next, O_CLOEXEC) != next) child_fails(setup, ChildStage::Setup, errno);
    program = next++;
  }
  // Nothing of ours leaks into the program.
  close_from(next, setup.open_files_limit);

  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, setup.blocked.data(), nullptr, kKernelSigsetBytes);
  if (program >= 0) {
    ::syscall(SYS_execveat, program, "", setup.argv, setup.envp, AT_EMPTY_PATH);
    child_fails(setup, ChildStage::Exec, errno);
  }
  bool denied = false;
  for (char* const* candidate = setup.candidates; *candidate != nullptr; ++candidate) {
    ::syscall(SYS_execve, *candidate, setup.argv, setup.envp);
    const int error = errno;
    if (!moves_on(error)) child_fails(setup, ChildStage::Exec, error);
    denied |= error == EACCES;
  }
  child_fails(setup, ChildStage::Exec, denied ? EACCES : ENOENT);
}

// ---- the parent -------------------------------------------------------------------------------------------

// Every signal blocked in the calling thread while the child shares its memory, the ones glibc keeps for
// itself too: no handler of this process may run in the child before it has put them back to their defaults.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    std::memset(&all, 0xFF, sizeof all);
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &old_, kKernelSigsetBytes);
  }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
  ~AllSignalsBlocked() { ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &old_, nullptr, kKernelSigsetBytes); }

 private:
  sigset_t old_{};
};

// The child's stack, with an inaccessible page below it so that an overflow faults instead of writing into
// this process's memory.
class ChildStack {
 public:
  ChildStack() : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), size_(kChildStackBytes + page_) {
    void* base = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<std::byte*>(base);
    (void)::mprotect(base_, page_, PROT_NONE);
  }
  ChildStack(const ChildStack&) = delete;
  ChildStack& operator=(const ChildStack&) = delete;
  ~ChildStack() {
    if (base_ != nullptr) ::munmap(base_, size_);
  }
  explicit operator bool() const { return base_ != nullptr; }
  void* top() const { return base_ + size_; }  // stacks grow down here

 private:
  std::size_t page_;
  std::size_t size_;
  std::byte* base_ = nullptr;
};

int open_files_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 16;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

}  // namespace

ChildPlan::ChildPlan(std::vector<std::string> candidates, std::string arg0, const std::vector<std::string>& args,
                     std::vector<std::string> environment)
    : candidates_(std::move(candidates)), envp_(std::move(environment)) {
  argv_.push_back(std::move(arg0));
  argv_.insert(argv_.end(), args.begin(), args.end());
}

ChildStart start_child(const ChildPlan& plan) {
  // The working folder is checked here, where a failure can be told apart from a missing program.
  UniqueFd folder;
  if (!plan.cwd.empty()) {
    folder.reset(::open(plan.cwd.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::faccessat(folder.get(), ".", X_OK, 0) != 0) return {-1, ChildStage::WorkingFolder, errno};
  }
  const std::vector<char*> candidates = pointers(plan.candidates_);
  const std::vector<char*> argv = pointers(plan.argv_);
  const std::vector<char*> envp = pointers(plan.envp_);
  ChildSetup setup;
  setup.candidates = candidates.data();
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.folder = folder.get();
  setup.stdio = plan.stdio;
  setup.pass_fd = plan.pass_fd;
  setup.program_fd = plan.program_fd;
  setup.own_group = plan.own_group;
  setup.own_session = plan.own_session;
  setup.die_with_parent = plan.die_with_parent;
  for (int sig : plan.blocked_signals)
    if (sig >= 1 && sig <= kLastSignal) setup.blocked[0] |= std::uint64_t{1} << (sig - 1);
  setup.parent = ::getpid();
  setup.open_files_limit = open_files_limit();

  const ChildStack stack;
  if (!stack) return {-1, ChildStage::Spawn, errno};
  pid_t pid = -1;
  int clone_error = 0;
  {
    const AllSignalsBlocked blocked;
    // Returns once the child has exec'd its program or ended.
    pid = ::clone(run_child, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    clone_error = errno;
  }
  if (pid < 0) return {-1, ChildStage::Spawn, clone_error};
  if (setup.stage != ChildStage::Started) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return {-1, setup.stage, setup.error};
  }
  return {pid, ChildStage::Started, 0};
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

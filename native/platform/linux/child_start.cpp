#include "native/platform/linux/child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "native/platform/linux/unique_fd.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace orv::platform::linux_os {
namespace {

constexpr std::string_view kExecHelperMode = "exec";

// Every signal, including the real-time ones glibc keeps for itself (32 and 33 on Linux): sigfillset and
// sigaddset leave those out, yet posix_spawn sets them to "ignored" in the child unless they are in the set
// it resets, and an inherited "ignored" (make leaves them so for its children) would pass on to the program.
// Their bits are set in the set's words directly.
sigset_t every_signal() {
  sigset_t all;
  sigfillset(&all);
  constexpr int word_bits = CHAR_BIT * sizeof all.__val[0];
  for (int sig = 32; sig < SIGRTMIN; ++sig) all.__val[(sig - 1) / word_bits] |= 1UL << ((sig - 1) % word_bits);
  return all;
}

// A posix_spawn attribute or file-action object, destroyed with its scope.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { Init(&object_); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  ~SpawnObject() { Destroy(&object_); }
  T* get() { return &object_; }

 private:
  T object_{};
};
using SpawnAttributes = SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;
using FileActions =
    SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init, ::posix_spawn_file_actions_destroy>;

// What the helper writes into the report pipe when it cannot run the program.
struct Report {
  ChildStage stage;
  int error;
};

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

// The helper's arguments: its mode, the report descriptor, the program's process id, then the child as
// start_child takes it (the candidate paths, then argv[0] and the arguments).
std::vector<std::string> helper_args(const std::string& helper, int report_fd,
                                     const std::vector<std::string>& candidates, const std::vector<std::string>& argv) {
  std::vector<std::string> out{helper, std::string(kExecHelperMode), std::to_string(report_fd),
                               std::to_string(::getpid()), std::to_string(candidates.size())};
  out.insert(out.end(), candidates.begin(), candidates.end());
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// Reads the helper's report: none by the time the exec closed the pipe means the program runs.
ChildStart await_report(pid_t pid, int report_fd) {
  Report report{};
  ssize_t got = 0;
  do {
    got = ::read(report_fd, &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return {pid, ChildStage::Started, 0};
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof report)) return {-1, ChildStage::Exec, got < 0 ? errno : EIO};
  return {-1, report.stage, report.error};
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
  // A session leader takes as its controlling terminal the first terminal it opens.
  std::string terminal;
  if (plan.own_session) {
    std::array<char, 256> name{};
    if (const int error = ::ttyname_r(plan.stdio[0], name.data(), name.size()); error != 0)
      return {-1, ChildStage::Setup, error};
    terminal = name.data();
  }
  const bool helped = plan.die_with_parent;
  if (helped && plan.exec_helper.empty()) return {-1, ChildStage::Spawn, ENOENT};
  UniqueFd report_read;
  UniqueFd report_write;
  if (helped) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {-1, ChildStage::Spawn, errno};
    report_read.reset(ends[0]);
    UniqueFd low(ends[1]);
    // Above every descriptor the actions below write to, so that none of them overwrites it first.
    report_write.reset(::fcntl(low.get(), F_DUPFD_CLOEXEC, 5));
    if (!report_write) return {-1, ChildStage::Spawn, errno};
  }

  SpawnAttributes attr;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (plan.own_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (plan.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setpgroup(attr.get(), 0);
  }
  sigset_t none;
  sigemptyset(&none);
  const sigset_t all = every_signal();
  ::posix_spawnattr_setsigmask(attr.get(), &none);
  ::posix_spawnattr_setsigdefault(attr.get(), &all);
  ::posix_spawnattr_setflags(attr.get(), flags);

  FileActions actions;
  int failed = 0;
  const auto add = [&](int rc) { failed = failed != 0 ? failed : rc; };
  if (folder) add(::posix_spawn_file_actions_addfchdir_np(actions.get(), folder.get()));
  for (int slot = 0; slot <= 2; ++slot) {
    if (slot == 0 && plan.own_session) {
      add(::posix_spawn_file_actions_addopen(actions.get(), 0, terminal.c_str(), O_RDWR, 0));
    } else if (plan.stdio[slot] >= 0) {
      add(::posix_spawn_file_actions_adddup2(actions.get(), plan.stdio[slot], slot));
    }
  }
  int next = 3;
  if (plan.pass_fd >= 0) add(::posix_spawn_file_actions_adddup2(actions.get(), plan.pass_fd, next++));
  const int report_slot = next;
  if (helped) add(::posix_spawn_file_actions_adddup2(actions.get(), report_write.get(), next++));
  // Nothing of ours leaks into the child.
  add(::posix_spawn_file_actions_addclosefrom_np(actions.get(), next));
  if (failed != 0) return {-1, ChildStage::Spawn, failed};

  const std::vector<char*> envp = pointers(plan.envp_);
  pid_t pid = -1;
  if (helped) {
    const auto args = helper_args(plan.exec_helper, report_slot, plan.candidates_, plan.argv_);
    const std::vector<char*> argv = pointers(args);
    if (const int error =
            ::posix_spawn(&pid, plan.exec_helper.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
        error != 0)
      return {-1, ChildStage::Spawn, error};
    report_write.reset();
    return await_report(pid, report_read.get());
  }
  const std::vector<char*> argv = pointers(plan.argv_);
  bool denied = false;
  for (const std::string& candidate : plan.candidates_) {
    const int error = ::posix_spawn(&pid, candidate.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
    if (error == 0) return {pid, ChildStage::Started, 0};
    if (!moves_on(error)) return {-1, ChildStage::Exec, error};
    denied |= error == EACCES;
  }
  return {-1, ChildStage::Exec, denied ? EACCES : ENOENT};
}

bool is_exec_helper_call(int argc, char** argv) { return argc > 1 && std::string_view(argv[1]) == kExecHelperMode; }

int run_exec_helper(int argc, char** argv) {
  constexpr int kBadArguments = 125;
  if (argc < 6) return kBadArguments;
  const int report = std::atoi(argv[2]);
  const pid_t parent = static_cast<pid_t>(std::atol(argv[3]));
  const long count = std::atol(argv[4]);
  if (report < 3 || parent <= 0 || count < 1 || argc < 5 + count + 1) return kBadArguments;
  (void)::fcntl(report, F_SETFD, FD_CLOEXEC);
  const auto fail = [report](ChildStage stage, int error) {
    const Report r{stage, error};
    (void)!::write(report, &r, sizeof r);
    return 127;
  };

  // Kept through the exec: the program dies with the thread that spawned the helper.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return fail(ChildStage::Setup, errno);
  if (::getppid() != parent) return 127;  // the parent is already gone

  char** const candidates = argv + 5;
  char** const program_argv = candidates + count;
  bool denied = false;
  for (long i = 0; i < count; ++i) {
    ::execve(candidates[i], program_argv, environ);
    const int error = errno;
    if (!moves_on(error)) return fail(ChildStage::Exec, error);
    denied |= error == EACCES;
  }
  return fail(ChildStage::Exec, denied ? EACCES : ENOENT);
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

// Children are spawned from one long-lived thread of the spawner: the kernel delivers the parent-death signal
// when the thread that spawned a child ends, not when the process ends, so spawning from short-lived worker
// threads would kill their children with them. The spawner's thread ends with the spawner, and its children
// with it.
#include "native/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "native/platform/linux/built_in_tree_guard.h"
#include "native/platform/linux/child_start.h"
#include "native/platform/linux/guard_watch.h"
#include "native/platform/linux/guarded_spawning.h"
#include "native/platform/linux/process_tree.h"
#include "native/platform/linux/tree_guard.h"
#include "native/platform/linux/unique_fd.h"

namespace orv::platform::linux_os {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both ends are copied above descriptors 0 to 2, because the child puts its own streams there and
// a pipe end sitting on one of them would be overwritten. The first pair closes on return, on the
// error paths too.
Result<std::pair<UniqueFd, UniqueFd>> make_pipe(int flags) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC | flags) != 0) return Err{errno_text(errno)};
  UniqueFd r(p[0]);
  UniqueFd w(p[1]);
  auto hr = copy_above_stdio(r.get());
  if (!hr) return Err{hr.error()};
  auto hw = copy_above_stdio(w.get());
  if (!hw) return Err{hw.error()};
  return std::make_pair(std::move(*hr), std::move(*hw));
}

// Turns a waitpid status into a value and a text: on Linux, raw 256 gives "exit code: 1" and raw 9
// gives "signal: 9 (SIGKILL)". The waits here do not ask for stopped children, so whatever is not
// a signal is an exit.
ExitStatus exit_status_from(int raw) {
  ExitStatus status;
  if (WIFSIGNALED(raw)) {
    status.signaled = true;
    status.value = WTERMSIG(raw);
    const char* abbrev = sigabbrev_np(status.value);
    status.text = "signal: " + std::to_string(status.value) + " (SIG" + (abbrev ? abbrev : "?") + ")";
  } else {
    status.value = WEXITSTATUS(raw);
    status.text = "exit code: " + std::to_string(status.value);
  }
  return status;
}

// To kill(), 0 and negative numbers mean groups or every process, and 1 is init. Those and this
// program itself are refused.
bool may_signal(pid_t pid) { return pid > 1 && pid != ::getpid(); }

// Skips this program's own group, so a child that never got a group of its own cannot take the
// program down with it.
void signal_group(pid_t pgid, int sig) {
  if (pgid > 1 && pgid != ::getpgrp()) ::killpg(pgid, sig);
}

// The child under a tree guard: the guard is the process waited for, and the channel to it ends the tree
// when it closes; the watch ends the tree when the guard is gone.
struct Guarded {
  pid_t child = -1;
  UniqueFd channel;
  // Declared after the channel, so it is destroyed first: the watch was given the channel's
  // descriptor number and must not outlive it.
  std::unique_ptr<GuardWatch> watch;
};

// A running or ended child. The process waited for is pid_, which under a guard is the guard and
// not the program. Once status_ is set, pid_ has been reaped and its number may be reused, so
// later calls test status_ before signalling it. Output is moved from the pipes into the text
// members only during wait_for, so a child that writes more than a pipe holds stalls until someone
// waits.
class LinuxChild final : public ChildProcess {
 public:
  LinuxChild(pid_t pid, bool own_group, UniqueFd pidfd, UniqueFd out, UniqueFd err,
             std::optional<Guarded> guarded = std::nullopt)
      : pid_(pid),
        own_group_(own_group),
        pidfd_(std::move(pidfd)),
        out_(std::move(out)),
        err_(std::move(err)),
        guarded_(std::move(guarded)) {}

  ~LinuxChild() override {
    std::lock_guard lock(mu_);
    // A child still running is left to run; the program's end takes it along (a guarded one ends now, as its
    // channel closes).
    [[maybe_unused]] auto reaped = reap_locked(WNOHANG);
  }

  int pid() const override { return guarded_ ? guarded_->child : pid_; }
  bool own_group() const override { return own_group_; }

  // Alternates between a non-blocking reap and a sleep until the child ends or the limit passes;
  // an empty optional means it is still running. A limit of zero checks exactly once. The lock is
  // dropped before sleeping, so another thread can kill the child meanwhile.
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds limit) override {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (!status_) {
          if (auto reaped = reap_locked(WNOHANG); !reaped) return Err{reaped.error()};
        }
        if (status_) {
          // The child may have written just before it ended, so the pipes are read once more
          // before the status is handed out.
          drain();
          return std::optional<ExitStatus>(*status_);
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::optional<ExitStatus>();
      wait_for_activity(left);
    }
  }

  void kill_tree() override {
    std::lock_guard lock(mu_);
    // Freeze the tree first so that nothing forks away between the walk and the kill, then end it.
    // Under a guard the tree is the guard's descendants; the guard itself stays, reaps them and then ends with
    // the child's status.
    const pid_t child = pid();
    // Stays empty when the child has already been reaped; then only its group is signalled.
    std::set<pid_t> tree;
    if (!status_) {
      tree.insert(child);
      // Each round looks again, because a process may have forked before its stop arrived. If
      // round one finds A and round two finds B, which A had just forked, round three adds nothing
      // and the loop ends. Eight rounds bound the work against a tree that keeps growing.
      for (int round = 0; round < 8; ++round) {
        bool grew = false;
        for (pid_t p : descendants_of(pid_)) grew |= tree.insert(p).second;
        for (pid_t p : tree)
          if (may_signal(p)) ::kill(p, SIGSTOP);
        // The group also reaches members whose parent has ended and who therefore no longer show
        // up below the child.
        if (own_group_) signal_group(child, SIGSTOP);
        if (!grew) break;
      }
    }
    // SIGKILL also ends stopped processes, so nothing has to be continued first.
    if (own_group_) signal_group(child, SIGKILL);
    for (pid_t p : tree)
      if (may_signal(p)) ::kill(p, SIGKILL);
    if (guarded_) signal_guard();
  }

  // Ends the child alone, without walking its descendants.
  void kill() override {
    std::lock_guard lock(mu_);
    // After the reap the number may belong to an unrelated process.
    if (status_) return;
    if (guarded_) {
      signal_guard();  // the guard kills the child with SIGKILL
    } else if (may_signal(pid_)) {
      ::kill(pid_, SIGKILL);
    }
  }

  // Returns a copy of what wait_for has gathered so far; it does not read the pipe itself.
  std::string collected_stdout() const override {
    std::lock_guard lock(mu_);
    return out_text_;
  }
  std::string collected_stderr() const override {
    std::lock_guard lock(mu_);
    return err_text_;
  }

 private:
  // Asks the guard to end the tree: a signal through its process descriptor (never to a reused pid), else a
  // byte on its channel.
  void signal_guard() {
    if (status_) return;
    if (pidfd_ && ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGTERM, nullptr, 0) == 0) return;
    (void)write_all(guarded_->channel.get(), "x");
  }

  // The caller holds mu_. A second call after success returns at once, since waiting again for a
  // reaped child would fail. With WNOHANG, a result of 0 means still running and leaves status_
  // empty.
  Result<void> reap_locked(int flags) {
    if (status_) return {};
    int raw = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &raw, flags);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Err{errno_text(errno)};
    if (r == pid_) status_ = exit_status_from(raw);
    return {};
  }

  // Sleeps until the child ends, output arrives or `left` passes.
  void wait_for_activity(std::chrono::milliseconds left) {
    // Runs without mu_ and takes it only to drain. Closed or absent descriptors are left out of
    // the array; with none at all, poll serves as a plain sleep.
    std::array<pollfd, 3> fds{};
    nfds_t n = 0;
    if (pidfd_) fds[n++] = {pidfd_.get(), POLLIN, 0};
    if (out_) fds[n++] = {out_.get(), POLLIN, 0};
    if (err_) fds[n++] = {err_.get(), POLLIN, 0};
    // Without a process descriptor the end of the child is noticed by polling.
    const long cap = pidfd_ ? left.count() : std::min<long>(left.count(), 10);
    if (::poll(fds.data(), n, static_cast<int>(std::max<long>(cap, 1))) > 0) {
      std::lock_guard lock(mu_);
      drain();
    }
  }

  // Reads what the pipes hold now; closes a pipe at its end.
  void drain() {
    // The caller holds mu_. The read ends are non-blocking, so the loop stops at EAGAIN when a
    // pipe is empty for now.
    for (auto [fd, text] : {std::pair{&out_, &out_text_}, std::pair{&err_, &err_text_}}) {
      while (*fd) {
        std::array<char, 4096> buf{};
        const ssize_t n = ::read(fd->get(), buf.data(), buf.size());
        if (n > 0) {
          text->append(buf.data(), static_cast<std::size_t>(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // End of file or a real error closes the descriptor. Kept open, a finished pipe would make
        // every later poll return at once and turn the wait into a busy loop.
        if (n == 0 || errno != EAGAIN) fd->reset();
        break;
      }
    }
  }

  const pid_t pid_;
  const bool own_group_;
  UniqueFd pidfd_;
  // Guards the status, the texts and the pipe ends; mutable because the const getters lock it.
  mutable std::mutex mu_;
  UniqueFd out_;
  UniqueFd err_;
  std::string out_text_;
  std::string err_text_;
  std::optional<ExitStatus> status_;
  std::optional<Guarded> guarded_;
};

// Everything the child needs, prepared before the spawn.
struct Prepared {
  // The plan stores bare descriptor numbers. The members below own those descriptors, so this
  // object must live until the child has been started.
  std::unique_ptr<ChildPlan> plan;
  UniqueFd devnull;
  UniqueFd output;
  std::optional<std::pair<UniqueFd, UniqueFd>> out_pipe;
  std::optional<std::pair<UniqueFd, UniqueFd>> err_pipe;
  // Under a tree guard: the program's end of the channel and the guard's.
  UniqueFd channel;
  UniqueFd guard_channel;
};

// Gathers everything that can fail or allocate on the caller's thread, leaving the spawner's
// thread only the start itself. An error at any step closes what was opened so far.
Result<Prepared> prepare(const SpawnSpec& spec, const std::optional<std::string>& search_path,
                         const std::optional<TreeGuardProgram>& tree_guard) {
  const bool guarded = spec.guard_tree && tree_guard;
  Prepared p;
  std::map<std::string, std::string> env;
  for (const std::string& kv : current_environment()) {
    const auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    // emplace keeps the first of two entries with the same name, while the assignment for spec.env
    // below overrides it.
    env.emplace(kv.substr(0, eq), kv.substr(eq + 1));
  }
  for (const auto& [name, value] : spec.env) env[name] = value;

  std::string path_list = "/usr/local/bin:/usr/bin:/bin";
  // An explicit search path wins over PATH, and PATH wins over the built-in list. PATH is looked
  // up after the overrides, so one given in spec.env also decides where the program is found.
  if (search_path) {
    path_list = *search_path;
  } else if (auto it = env.find("PATH"); it != env.end()) {
    path_list = it->second;
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  if (guarded) {
    int ends[2];
    // A connected pair, so the guard can report the start to this program and this program can ask
    // it to stop; either side notices when the other closes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return Err{errno_text(errno)};
    UniqueFd mine(ends[0]);
    UniqueFd theirs(ends[1]);
    auto high_mine = copy_above_stdio(mine.get());
    auto high_theirs = copy_above_stdio(theirs.get());
    if (!high_mine || !high_theirs) return Err{!high_mine ? high_mine.error() : high_theirs.error()};
    p.channel = std::move(*high_mine);
    p.guard_channel = std::move(*high_theirs);
    // The started process is then the guard, which receives the candidates and arguments of the
    // real program.
    p.plan = tree_guard->plan(
        tree_guard_args({.parent = ::getpid()}, exec_candidates(spec.program, path_list), spec.program, spec.args),
        std::move(env_text));
    p.plan->pass_fd = p.guard_channel.get();
  } else {
    p.plan = std::make_unique<ChildPlan>(exec_candidates(spec.program, path_list), spec.program, spec.args,
                                         std::move(env_text));
  }
  if (spec.working_dir) p.plan->cwd = spec.working_dir->string();
  p.plan->own_group = true;
  // A guard sets its own parent-death signal.
  p.plan->die_with_parent = !guarded;

  // Standard input is the null device, so a child that reads it gets end of file instead of
  // waiting on this program's input.
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return Err{"/dev/null: " + errno_text(errno)};
  auto high_null = copy_above_stdio(null.get());
  if (!high_null) return Err{high_null.error()};
  p.devnull = std::move(*high_null);
  p.plan->stdio[0] = p.devnull.get();
  // A given output file takes precedence over collecting. Both streams go to one copy of its
  // descriptor, and the caller's own stays open.
  if (spec.output) {
    auto out = copy_above_stdio(spec.output->descriptor());
    if (!out) return Err{out.error()};
    p.output = std::move(*out);
    p.plan->stdio[1] = p.plan->stdio[2] = p.output.get();
  } else if (spec.collect_output) {
    // Created blocking: the child's writes should wait when the pipe is full. Only the read ends
    // are made non-blocking after the start, which does not affect the write ends.
    auto out = make_pipe(0);
    if (!out) return Err{out.error()};
    auto err = make_pipe(0);
    if (!err) return Err{err.error()};
    p.out_pipe = std::move(*out);
    p.err_pipe = std::move(*err);
    p.plan->stdio[1] = p.out_pipe->second.get();
    p.plan->stdio[2] = p.err_pipe->second.get();
  }
  return p;
}

// How long a guard may take to report its child's start.
constexpr std::chrono::seconds kGuardReportLimit{30};

// Gives the folder's name when entering it failed, because the error text alone would read as if
// the program were missing. Also used for the stage a guard reports.
Result<void> start_failure(const ChildStart& started, const ChildPlan& plan) {
  if (started.stage == ChildStage::WorkingFolder)
    return Err{"working folder " + plan.cwd + ": " + errno_text(started.error)};
  if (!started.ok()) return Err{errno_text(started.error)};
  return {};
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Blocks until the killed process is gone, so it leaves no zombie; only an interrupted wait is
  // repeated.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Runs on the spawner's thread. It starts the process, closes this side's copies of the child's
// descriptors, waits for the guard's report if there is one, and wraps the result. Failures after
// the start kill and reap the process first.
Result<std::unique_ptr<ChildProcess>> spawn_prepared(Prepared& p) {
  const ChildStart started = start_child(*p.plan);
  p.output.reset();
  // With this copy still open, a guard that dies before reporting would not show up as the end of
  // the channel.
  p.guard_channel.reset();
  // The read ends see end of file only when every write end is closed, this program's included.
  if (p.out_pipe) p.out_pipe->second.reset();
  if (p.err_pipe) p.err_pipe->second.reset();
  if (auto failed = start_failure(started, *p.plan); !failed) return Err{failed.error()};
  const pid_t pid = started.pid;

  std::optional<Guarded> guarded;
  if (p.channel) {
    // The guard having started does not mean the program has, so the result waits for its report.
    // Other queued spawns wait along with it.
    const auto report = read_tree_guard_report(p.channel.get(), kGuardReportLimit);
    if (!report) {
      kill_and_reap(pid);
      return Err{"the process tree guard did not start the program"};
    }
    // Puts the report into the form of a direct start, so both kinds of failure get the same
    // messages.
    const ChildStart child{report->pid, static_cast<ChildStage>(report->stage), report->error};
    if (auto failed = start_failure(child, *p.plan); !failed) {
      kill_and_reap(pid);
      return Err{failed.error()};
    }
    guarded = Guarded{child.pid, std::move(p.channel), nullptr};
    guarded->watch = std::make_unique<GuardWatch>(pid, guarded->channel.get());
  }

  const pid_t shown = guarded ? guarded->child : pid;
  // Asks the kernel instead of relying on the plan. If the process is already gone, getpgid gives
  // -1, the comparison fails, and the group is never signalled.
  const bool own_group = ::getpgid(shown) == shown;
  // The pid has not been reaped yet, so it still names the process just started. On failure the
  // descriptor is empty, and waiting falls back to short polls.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  UniqueFd out;
  UniqueFd err;
  if (p.out_pipe) {
    out = std::move(p.out_pipe->first);
    err = std::move(p.err_pipe->first);
    ::fcntl(out.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err.get(), F_SETFL, O_NONBLOCK);
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChild>(pid, own_group, std::move(pidfd), std::move(out),
                                                                    std::move(err), std::move(guarded)));
}

// Hands jobs from calling threads to one thread that does every start. A single mutex and
// condition variable serve both directions: callers announce jobs, and the thread announces
// results.
class LinuxSpawner final : public ProcessSpawner {
 public:
  LinuxSpawner(std::optional<std::string> search_path, std::optional<TreeGuardProgram> tree_guard)
      : search_path_(std::move(search_path)), tree_guard_(std::move(tree_guard)), thread_([this] { loop(); }) {}

  // Jobs already queued are still carried out and answered before the thread ends, while new ones
  // are refused. Without the join, the thread would go on using destroyed members.
  ~LinuxSpawner() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();  // its children get their parent-death signal
  }

  Result<std::unique_ptr<ChildProcess>> spawn(const SpawnSpec& spec) override {
    auto prepared = prepare(spec, search_path_, tree_guard_);
    if (!prepared) return Err{prepared.error()};
    // The job lives on the caller's stack and the queue holds only its address. That works because
    // the caller waits without a time limit until the result is there.
    Job job{&*prepared, std::nullopt};
    std::unique_lock lock(mu_);
    if (stopping_) return Err{"the process spawner is shutting down"};
    jobs_.push_back(&job);
    // Callers and the thread wait on the same condition, so notify_one could wake another caller
    // and leave the job lying.
    cv_.notify_all();
    cv_.wait(lock, [&] { return job.result.has_value(); });
    return std::move(*job.result);
  }

  std::string tree_guard() const override { return tree_guard_ ? tree_guard_->description() : std::string(); }
  std::string tree_guard_problem() const override { return tree_guard_ ? tree_guard_->problem : std::string(); }

 private:
  struct Job {
    Prepared* prepared;
    std::optional<Result<std::unique_ptr<ChildProcess>>> result;
  };

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Reached with an empty queue only when stopping, so no caller is left waiting.
      if (jobs_.empty()) return;
      Job* job = jobs_.front();
      jobs_.pop_front();
      // Released during the start, so that others can queue jobs meanwhile.
      lock.unlock();
      auto result = spawn_prepared(*job->prepared);
      lock.lock();
      // The caller may destroy the job once the lock is released, so it is not touched after that.
      job->result.emplace(std::move(result));
      cv_.notify_all();
    }
  }

 private:
  const std::optional<std::string> search_path_;
  const std::optional<TreeGuardProgram> tree_guard_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job*> jobs_;
  bool stopping_ = false;
  // Declared last: the thread starts in the constructor and uses the members above at once.
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ProcessSpawner> make_guarded_process_spawner(std::optional<std::string> search_path,
                                                             std::optional<TreeGuardProgram> tree_guard) {
  return std::make_unique<LinuxSpawner>(std::move(search_path), std::move(tree_guard));
}

}  // namespace orv::platform::linux_os

namespace orv::platform {

namespace fs = std::filesystem;

Result<OutputFile> OutputFile::open_append(const fs::path& path) {
  // Non-blocking only while opening, so that a fifo planted under the name cannot stall us.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return Err{linux_os::errno_text(errno)};
  // Takes ownership before the checks, so each early return below closes the descriptor.
  OutputFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Err{linux_os::errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Err{"not a regular file"};
  if (st.st_uid != ::geteuid()) return Err{"owned by another user"};
  ::fcntl(fd, F_SETFL, O_APPEND);
  return file;
}

// Leaves -1 behind, so the moved-from object closes nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Repeats until everything is written, as write() may take only a part: of 10 bytes with 6
// accepted, the remaining 4 go next. After an error, the part already written stays in the file.
Result<void> OutputFile::append(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{linux_os::errno_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::unique_ptr<ProcessSpawner> make_process_spawner(std::optional<std::string> search_path,
                                                     std::optional<fs::path> tree_guard_program) {
  return linux_os::make_guarded_process_spawner(std::move(search_path),
                                                linux_os::usable_tree_guard(std::move(tree_guard_program)));
}

// Does nothing for 0, 1, negative numbers or this program's own group.
void kill_process_group(int pgid) { linux_os::signal_group(pgid, SIGKILL); }

}  // namespace orv::platform
